// --help, -h and --version: the usage or the version on standard output, exit status 0, and
// nothing else: no log read, no file created or renamed, no terminal taken over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "texts.h"
#include "tmux.h"

namespace bw::testing {
namespace {

// The version the manual page's footer shows, which the package's version must be too.
std::string manual_page_version() {
  std::smatch match;
  const std::string page = read_source_file("docs/bwlogsum.1");
  EXPECT_TRUE(std::regex_search(page, match, std::regex("\"bwlogsum ([0-9][0-9.]*)\"")));
  return match[1];
}

TEST(Information, UsageAndVersionReadNothingAndMakeNothing) {
  std::string usage;
  for (const std::string argument : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(argument);
    ScratchDir dir;
    // A log that nobody writes to: a program that opened it would wait there for ever.
    if (::mkfifo((dir / "BW.LOG").c_str(), 0600) != 0) {
      ADD_FAILURE() << "no FIFO could be made";
      continue;
    }
    dir.write("printer", "");
    RunOptions options{{argument}};
    options.environment = {{"BWLOGSUM_LPT1", (dir / "printer").string()}};
    options.timeout_seconds = 10;
    const ProgramRun run = run_program(dir.path(), options);
    EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW.LOG", "printer"}));
    EXPECT_EQ(dir.read("printer"), "");
    if (argument == "--version") {
      EXPECT_EQ(run.output, "bwlogsum " + manual_page_version() + "\n");
    } else if (usage.empty()) {
      usage = run.output;
    } else {
      EXPECT_EQ(run.output, usage);
    }
  }

  for (const std::string& line : lines_of(usage)) EXPECT_LE(characters(line), 80u) << line;
  // The grammar as the README writes it, every device, the options and their two examples, the
  // variables, the first-letter warning and where to read more.
  const std::string readme = read_source_file("README.md");
  const std::string grammar = "bwlogsum [OPTION]... [N][P | S | Fname | Dname]";
  ASSERT_NE(readme.find("    " + grammar + "\n"), std::string::npos);
  const std::vector<std::string> parts = {grammar,
                                          "KYBD:",
                                          "SCRN:",
                                          "NULL:",
                                          "LPT1:",
                                          "LPT2:",
                                          "LPT3:",
                                          "COM1:",
                                          "COM2:",
                                          "--log FILE",
                                          "--date YYYY-MM-DD",
                                          "-q, --quiet",
                                          "bwlogsum --log BW140691.LOG NS",
                                          "bwlogsum -q F",
                                          "BWLOGSUM_LPT1..3",
                                          "BWLOGSUM_COM1..2",
                                          "'|lp -s -d office'",
                                          "\"bwlogsum status\"",
                                          "archives the log",
                                          "man bwlogsum"};
  for (const std::string& part : parts) {
    EXPECT_NE(usage.find(part), std::string::npos) << part << "\n" << usage;
  }
}

// Among the options, wherever it stands and whatever else they hold, the exact word asks for the
// usage or the version; an option of another spelling is refused at once, before the banner; in
// the letters that follow the options, it is one more word of them, which chooses no device.
TEST(Information, OnlyTheExactWordAmongTheOptionsAsksForIt) {
  enum class Outcome { usage, version, refused, no_device };
  const struct {
    std::vector<std::string> arguments;
    Outcome outcome;
  } cases[] = {
      {{"--help", "N"}, Outcome::usage},       {{"-q", "--log", "BW.LOG", "-h"}, Outcome::usage},
      {{"--bogus", "--help"}, Outcome::usage}, {{"--version", "--help"}, Outcome::version},
      {{"--HELP"}, Outcome::refused},          {{"-H"}, Outcome::refused},
      {{"--versions"}, Outcome::refused},      {{"--help=yes"}, Outcome::refused},
      {{"x", "--help"}, Outcome::no_device},   {{"--", "--help"}, Outcome::no_device},
      {{" --help"}, Outcome::no_device},
  };
  const std::string usage = run_program(ScratchDir().path(), RunOptions{{"--help"}}).output;
  ASSERT_NE(usage.find("Usage:"), std::string::npos) << usage;
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += "[" + argument + "]";
    SCOPED_TRACE(label);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    const ProgramRun run = run_program(dir.path(), RunOptions{c.arguments});
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
    switch (c.outcome) {
      case Outcome::usage:
      case Outcome::version:
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        if (c.outcome == Outcome::usage) {
          EXPECT_EQ(run.output, usage);
        } else {
          EXPECT_EQ(run.output, "bwlogsum " + manual_page_version() + "\n");
        }
        break;
      case Outcome::refused:
        // Nothing but the one line: no banner, no log read.
        EXPECT_EQ(run.exit_status, 64) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(std::regex_match(
            run.errors, std::regex(error_line_pattern(
                            64, "bad file name", "\\d+",
                            "; (unknown option|option \\S+ takes no value)[^\\n]*\\(see "
                            "bwlogsum --help\\)"))))
            << run.errors;
        break;
      case Outcome::no_device:
        expect_failed_run(run, 64, "bad file name",
                          "; the letter \"[-X]\" is none of P, S, F and D.*");
        EXPECT_EQ(run.output.find("Usage:"), std::string::npos);
        break;
    }
  }
}

TEST(Information, AStandardOutputThatRefusesTheUsageIsAFailure) {
  ScratchDir dir;
  RunOptions options{{"-c", std::string(BWLOGSUM_EXE) + " --help >/dev/full"}};
  options.program = "/bin/sh";
  const ProgramRun run = run_program(dir.path(), options);
  EXPECT_EQ(run.exit_status, 61);
  EXPECT_TRUE(std::regex_match(run.errors, std::regex("bwlogsum: error 61: disk full "
                                                      "\\(program location \\d+\\)\n")))
      << run.errors;
}

// A reader that went away before a word was written is not the program's failure: with SIGPIPE
// ignored by the parent, the write meets EPIPE, and the program still ends 0. The pipe is a FIFO
// whose only reader is closed before the program starts.
TEST(Information, AStandardOutputThatNobodyReadsEndsTheUsageAndTheVersionWell) {
  for (const std::string argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    ScratchDir dir;
    RunOptions options{{"-c", "mkfifo out && exec 3<>out 4>out 3<&- && exec " +
                                  std::string(BWLOGSUM_EXE) + " " + argument + " >&4 4>&-"}};
    options.program = "/bin/sh";
    options.ignored_signals = {SIGPIPE};
    options.timeout_seconds = 10;
    const ProgramRun run = run_program(dir.path(), options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
  }
}

TEST(Information, OnATerminalTheUsageIsPlainLinesWhereThePromptWas) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  const ProgramRun plain = run_program(dir.path(), RunOptions{{"--help"}});
  const auto usage = lines_of(plain.output);
  ASSERT_GT(usage.size(), 10u);
  TmuxSession terminal(std::string(BWLOGSUM_EXE) + " --help; echo end of usage", dir.path(), 80,
                       60);
  ASSERT_EQ(terminal.wait_exit(), 0);
  ASSERT_TRUE(terminal.wait_for("end of usage"));
  const auto rows = terminal.rows();
  ASSERT_GT(rows.size(), usage.size());
  for (std::size_t i = 0; i < usage.size(); ++i) EXPECT_EQ(rows[i], usage[i]) << "row " << i + 1;
  EXPECT_EQ(rows[usage.size()].substr(0, 12), "end of usage");
}

}  // namespace
}  // namespace bw::testing
