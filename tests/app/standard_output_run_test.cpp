// The report on the program's own standard output, by any name that leads there, and on a pipe
// it was handed: the report's bytes arrive as a report file would hold them, the console's
// transcript goes to standard error, and the log and its archives are still never written.
// Runs of the built program from a shell that sets up its descriptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "tmux.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBullet = "\u25A0";

// The program with its arguments, then the shell's redirections, run as the shell's last act,
// so that its exit status is the program's.
ProgramRun shell_run(const fs::path& dir, const std::string& arguments,
                     const std::string& redirections) {
  RunOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "exec " + program_on_run_day(arguments) + " " + redirections};
  return run_program(dir, options);
}

// The report that "Freport.txt" gives on the sample day, and its transcript.
const ReferenceRun& report_file_run() {
  static const ReferenceRun run = reference_run(kSampleLog, "FR.TXT", kRunDay);
  return run;
}

// The console lines of a whole run that archived the log, in order.
void expect_whole_transcript(const std::string& transcript) {
  const auto lines = lines_of(transcript);
  const std::vector<std::string> wanted = {kBullet + " Reading BW.LOG... done!",
                                           kBullet + " Producing log summary... done!",
                                           kBullet + " Renaming log file... done!"};
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "no line " << line << " in order in\n" << transcript;
  }
  EXPECT_TRUE(std::regex_search(transcript, std::regex("BW-Logsum down at .* We hope")))
      << transcript;
}

class ReportOnStandardOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

TEST_F(ReportOnStandardOutput, TakesTheBytesOfAReportFileWithTheTranscriptOnStandardError) {
  const std::string& report = report_file_run().report;
  ASSERT_EQ(report, kSampleReport);
  struct Case {
    const char* what;
    std::string argument;
    std::string redirections;
    std::map<std::string, std::string> before;  // files put in the directory besides the log
    std::string report_in;  // the file that receives it, "" for the run's own standard output
    std::string received;   // what that holds afterwards
  };
  const Case cases[] = {
      {"a pipe, named /dev/stdout", "F/dev/stdout", "", {}, "", report},
      {"a pipe, named /dev/fd/1", "F/dev/fd/1", "", {}, "", report},
      {"a pipe, named /proc/self/fd/1", "F/proc/self/fd/1", "", {}, "", report},
      {"a file", "F/dev/stdout", ">so.txt", {}, "so.txt", report},
      {"a file by its own name", "Fso.txt", ">so.txt", {}, "so.txt", report},
      {"a file appended to, not emptied",
       "F/dev/stdout",
       ">>so.txt",
       {{"so.txt", "earlier\r\n"}},
       "so.txt",
       "earlier\r\n" + report},
      // Descriptor 3 is the run's standard output, and the program's standard output, with the
      // transcript, is the run's standard error.
      {"another descriptor that is a pipe", "F/dev/fd/3", "3>&1 1>&2", {}, "", report},
      {"another descriptor that is a pipe, in /proc",
       "F/proc/self/fd/3",
       "3>&1 1>&2",
       {},
       "",
       report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
    const ProgramRun result = shell_run(dir.path(), c.argument, c.redirections);
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    const std::string received = c.report_in.empty() ? result.output : dir.read(c.report_in);
    EXPECT_EQ(received, c.received);
    expect_whole_transcript(result.errors);
    std::vector<std::string> names = {"BW140691.LOG"};
    if (!c.report_in.empty()) names.push_back(c.report_in);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(dir.read("BW140691.LOG"), kSampleLog);
  }
}

// Standard output, standard error or another descriptor on the log, or on an archive, is
// refused as the file itself is, and nothing reaches the file: neither the report nor the
// transcript nor a line on standard error. A standard stream on it ends the run at once, before
// anything is written; its line goes to whichever of the two the program may write.
TEST_F(ReportOnStandardOutput, NeverWritesTheLogOrAnArchive) {
  const std::string older = "an older log\r\n";
  struct Case {
    const char* what;
    std::string argument;
    std::string redirections;
    std::string hint;  // the line's hint: the name, and why it is refused
  };
  const std::string the_log = "standard output is BW\\.LOG, the log";
  const Case cases[] = {
      {"the report on standard output appending to the log", "F/dev/stdout", ">>BW.LOG", the_log},
      {"the report on standard output open on the log in place", "F/dev/fd/1", "1<>BW.LOG",
       the_log},
      {"the report on standard output, by the log's name", "FBW.LOG", ">>BW.LOG", the_log},
      {"the report on standard output appending to an archive kept elsewhere", "F/dev/stdout",
       ">>old/BW010191.LOG",
       "standard output is /.*/old/BW010191\\.LOG, which has the name of an archive of the log"},
      {"the report on another descriptor on the log", "F/dev/fd/3", "3>>BW.LOG",
       "/DEV/FD/3 \\(/dev/fd/3\\): it is the log"},
      {"the transcript on the log in place", "FNULL:", "1<>BW.LOG", the_log},
      {"the transcript appended to the log", "NFNULL:", ">>BW.LOG", the_log},
      {"standard error appended to the log", "FNULL:", "2>>BW.LOG",
       "standard error is BW\\.LOG, the log"},
      {"standard error appended to an archive", "FNULL:", "2>>BW130691.LOG",
       "standard error is /.*/BW130691\\.LOG, an archive of the log"},
      {"both on the log", "FNULL:", ">>BW.LOG 2>&1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    dir.write("BW130691.LOG", older);
    fs::create_directory(dir / "old");
    dir.write("old/BW010191.LOG", older);
    const ProgramRun result = shell_run(dir.path(), c.argument, c.redirections);
    EXPECT_EQ(result.exit_status, 75) << result.errors;
    EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
    EXPECT_EQ(dir.read("BW130691.LOG"), older);
    EXPECT_EQ(dir.read("old/BW010191.LOG"), older);
    if (c.hint.empty()) {
      EXPECT_EQ(result.output + result.errors, "");
    } else {
      EXPECT_TRUE(std::regex_search(
          result.output + result.errors,
          std::regex(error_line_pattern(75, "path/file access error", "\\d+", "; " + c.hint) +
                     "$")))
          << result.output << result.errors;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW.LOG", "BW130691.LOG", "old"}));
  }
}

// Started with standard output closed, the program has nobody to take a report there, by any
// name: it refuses the report at its open, before anything is written, and keeps the log.
TEST_F(ReportOnStandardOutput, ClosedIsRefusedAtTheReportsOpen) {
  for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    // The real clock: the fixed clock's library would take the closed descriptor first.
    RunOptions options{{"F" + name}};
    options.closed_descriptors = {1};
    const ProgramRun result = run_program(dir.path(), options);
    EXPECT_EQ(result.exit_status, 51) << result.errors;
    std::string shown = name;
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(std::regex_search(
        result.errors,
        std::regex(error_line_pattern(51, "internal error", "\\d+",
                                      "; " + shown + " \\(" + name +
                                          "\\): standard output was closed when the program "
                                          "started, so the report would reach nobody") +
                   "$")))
        << result.errors;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
    EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
  }
}

// A reader that goes away before the end of the report is a device that failed, named in the
// hint: standard output's, or that of a FIFO named as the report file. The log keeps its name.
TEST_F(ReportOnStandardOutput, AReaderThatGoesAwayIs57AndSaidSo) {
  const struct {
    const char* what;
    std::string script;  // its standard error, then its exit status, in the files of those names
    std::string hint;
  } cases[] = {
      {"standard output",
       "{ " + program_on_run_day("F/dev/stdout") +
           " 2>errors; echo $? > status; } | head -c 100 >/dev/null",
       "/DEV/STDOUT \\(/dev/stdout\\): the reader of standard output went away before the end of "
       "the report"},
      {"a FIFO",
       "mkfifo report.fifo; head -c 100 report.fifo >/dev/null & " +
           program_on_run_day("Freport.fifo") + " 2>errors; echo $? > status",
       "REPORT.FIFO \\(report.fifo\\): its reader went away before the end of the report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string log = many_calls(3000);  // a report far larger than a pipe holds
    dir.write("BW.LOG", log);
    RunOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", c.script};
    run_program(dir.path(), options);
    EXPECT_EQ(dir.read("status"), "57\n");
    const std::string errors = dir.read("errors");
    EXPECT_TRUE(std::regex_search(
        errors,
        std::regex(error_line_pattern(57, "device I/O error", "\\d+", "; " + c.hint) + "$")))
        << errors;
    EXPECT_EQ(dir.read("BW.LOG"), log);
    for (const auto& name : dir.names()) EXPECT_NE(name.rfind("BW1", 0), 0u) << name;
  }
}

// On the terminal that is its standard output, the report shows as it is, CR LF and all; the
// console is not drawn there but written to standard error, and the terminal's modes stay.
TEST_F(ReportOnStandardOutput, OnTheTerminalTheReportAloneIsShown) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  dir.write("BW.LOG", kSampleLog);
  TmuxSession terminal("PS1='$ ' exec sh -i", dir.path());
  ASSERT_TRUE(terminal.wait_for("$"));
  terminal.send_literal("stty -g > before; " + program_on_run_day("F/dev/stdout") +
                        " 2> err; echo $? > status; stty -g > after");
  terminal.send_keys({"Enter"});
  ASSERT_TRUE(wait_until([&] { return !dir.read("after").empty(); }, 20000)) << terminal.capture();
  EXPECT_EQ(dir.read("status"), "0\n");
  EXPECT_EQ(dir.read("after"), dir.read("before")) << "the terminal's modes";
  expect_whole_transcript(dir.read("err"));
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"BW140691.LOG", "after", "before", "err", "status"}));
  // The report's last lines stand above the prompt, and nothing of the console.
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("----- User: *Sam Birch\nShell to DOS\n$"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("BW-Logsum down at"), std::string::npos) << screen;
}

// A report on a terminal is shown, never obeyed, by whatever name the terminal is reached: a
// caller's name that holds escape sequences shows as their glyphs, and the window keeps its
// title and colours. The console, never drawn there, is the transcript on standard error.
TEST_F(ReportOnStandardOutput, OnATerminalTheReportIsShownNotObeyed) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  for (const std::string name : {"/dev/stdout", "/dev/tty", "$(tty)"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.write("BW.LOG",
              "> Jun 14 09:12:00 Nd1  \x1b]0;owned\x07\x1b[2J\x1b[31mRed on-line at 2400 baud\r\n"
              "> Jun 14 09:13:00 Nd1  User off-line\r\n");
    TmuxSession terminal(program_on_run_day("NF" + name) + " 2> err; echo $? > status", dir.path());
    ASSERT_TRUE(wait_until([&] { return !dir.read("status").empty(); }, 20000))
        << terminal.capture();
    EXPECT_EQ(dir.read("status"), "0\n");
    const std::string screen = terminal.capture();
    EXPECT_NE(screen.find("\u2190]0;owned\u2022\u2190[2J\u2190[31mRed09:12 for 0 hrs 1 mins"),
              std::string::npos)
        << screen;
    EXPECT_NE(terminal.display("#{pane_title}"), "owned");
    for (const auto& row : decode_capture(terminal.capture(true))) {
      for (const auto& cell : row) EXPECT_NE(cell.foreground, 4) << "a colour set by the log";
    }
    EXPECT_EQ(screen.find("BW-Logsum down at"), std::string::npos) << screen;
    EXPECT_NE(dir.read("err").find(kBullet + " Reading BW.LOG... done!"), std::string::npos);
  }
}

}  // namespace
}  // namespace bw::testing
