// The options before the letters, in whole runs of the built program: a day's report again from
// its archive, by --log and --date, under the real clock; the date in an archive's name; the
// refusals of a command line that does not read; and quiet runs, which write nothing but what
// goes wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "texts.h"
#include "tmux.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// `text` as a regular expression that matches it alone.
std::string literally(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A run refused before it began: error 64, nothing of the console, and on standard error the one
// line with `hint`.
void expect_refused(const ProgramRun& run, const std::string& hint) {
  EXPECT_EQ(run.exit_status, 64) << run.output << run.errors;
  EXPECT_EQ(run.output, "") << "nothing of the console";
  EXPECT_TRUE(std::regex_match(
      run.errors,
      std::regex(error_line_pattern(64, "bad file name", "\\d+", "; " + literally(hint)))))
      << run.errors;
}

// The sample's day, filed away as BW140691.LOG long ago, summarised again today: under the real
// clock, its report is the one the run on 15 June 1991 wrote, and nothing in the directory but
// the report changes, the board's own BW.LOG of today included.
TEST(ADayAgain, FromItsArchiveTheReportIsThatOfItsOwnDay) {
  const struct {
    const char* what;
    std::string command;  // for the shell, in the board's directory
  } cases[] = {
      {"by the archive's name", "exec " + program_command("--log BW140691.LOG Freport.txt")},
      {"by a path, its name in lower case",
       "exec " + program_command("--log ../board/bw140691.log Freport.txt")},
      {"on standard input with the day given",
       "exec " + program_command("--log - --date 1991-06-14 Freport.txt") + " <BW140691.LOG"},
      {"through a pipe with the day given",
       "cat BW140691.LOG | " + program_command("--log - --date=1991-06-14 Freport.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    fs::create_directory(scratch / "board");
    const fs::path board = scratch / "board";
    std::ofstream(board / "BW140691.LOG", std::ios::binary) << kSampleLog;
    std::ofstream(board / "bw140691.log", std::ios::binary) << kSampleLog;
    std::ofstream(board / "BW.LOG", std::ios::binary) << "> today's log\r\n";
    RunOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", c.command};
    const ProgramRun run = run_program(board, options);
    EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"BW.LOG", "BW140691.LOG", "REPORT.TXT", "bw140691.log"}));
    EXPECT_EQ(file_text(board / "REPORT.TXT"), kSampleReport);
    EXPECT_EQ(file_text(board / "BW140691.LOG"), kSampleLog);
    EXPECT_EQ(file_text(board / "BW.LOG"), "> today's log\r\n");
    const auto lines = lines_of(run.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\u25A0 Log renaming disabled."), lines.end())
        << run.output;
    EXPECT_EQ(run.output.find("Renaming log file"), std::string::npos) << run.output;
  }
}

// A log named as an archive is of the day in its name, whatever its letter case and wherever it
// lies: the years 80 to 99 in the 1900s, 00 to 79 in the 2000s, so that the 29th of February
// is a day in 1996 and 2000 and none in 2079.
TEST(ADayAgain, AnArchivesNameGivesItsDay) {
  const struct {
    std::string log;
    std::string title;  // the title line's end; empty for a refusal
  } cases[] = {
      {"BW311299.LOG", "Log for December 31 "},   {"BW010100.LOG", "Log for January 1 "},
      {"BW290296.LOG", "Log for Feburary 29 "},   {"BW290200.LOG", "Log for Feburary 29 "},
      {"old/bw010180.log", "Log for January 1 "}, {"BW290279.LOG", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    ScratchDir dir;
    fs::create_directories((dir / c.log).parent_path());
    dir.write(c.log, kSampleLog);
    const ProgramRun run = run_program(dir.path(), RunOptions{{"--log", c.log, "Freport.txt"}});
    if (c.title.empty()) {
      expect_refused(run,
                     c.log +
                         " has the name of an archive, but 29-02-79 is no day (month 02 of 2079 "
                         "has 28 days): give the log's day with --date YYYY-MM-DD (see bwlogsum "
                         "--help)");
      continue;
    }
    EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
    const auto report = lines_of(dir.read("REPORT.TXT"));
    ASSERT_GE(report.size(), 2u);
    EXPECT_TRUE(report[1].ends_with(c.title + "\r")) << report[1];
    EXPECT_EQ(dir.read(c.log), kSampleLog);
  }
}

// A command line that does not read is refused before anything else, the one line on standard
// error saying what to type; the log is not read, nothing is made or renamed.
TEST(CommandLineRefused, BadDatesAndUnknownOptionsAre64WithTheirHints) {
  const struct {
    std::vector<std::string> arguments;
    std::string hint;
  } cases[] = {
      {{"-n", "FR.TXT"}, "unknown option -n (see bwlogsum --help)"},
      {{"--quite"}, "unknown option --quite (see bwlogsum --help)"},
      {{"-qS"}, "unknown option -qS (see bwlogsum --help)"},
      {{"--log"}, "option --log needs a file name (see bwlogsum --help)"},
      {{"--log="}, "option --log needs a file name (see bwlogsum --help)"},
      {{"--date", "FR.TXT"},
       "--date \"FR.TXT\" is not of the form YYYY-MM-DD, as in --date 1991-06-14 (see bwlogsum "
       "--help)"},
      {{"--date=14.6.91", "FR.TXT"},
       "--date \"14.6.91\" is not of the form YYYY-MM-DD, as in --date 1991-06-14 (see bwlogsum "
       "--help)"},
      {{"--date", "1991-02-29"},
       "--date 1991-02-29 is no day: month 02 of 1991 has 28 days (see bwlogsum --help)"},
      {{"--date", "1991-13-01"},
       "--date 1991-13-01 is no day: there is no month 13 (see bwlogsum --help)"},
      {{"--date", "2080-01-01"},
       "--date 2080-01-01 lies outside 1980 to 2079, the years that an archive name's two digits "
       "stand for (see bwlogsum --help)"},
      {{"--quiet=yes"}, "option --quiet takes no value (see bwlogsum --help)"},
      {{"-q", "S"},
       "the report cannot go to the screen with -q, which shows nothing there: send it to a file, "
       "as in Freport.txt, or leave out -q (see bwlogsum --help)"},
      {{"--quiet", "nDSCRN:"},
       "the report cannot go to the screen with --quiet, which shows nothing there: send it to a "
       "file, as in Freport.txt, or leave out --quiet (see bwlogsum --help)"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& argument : c.arguments) label += "[" + argument + "]";
    SCOPED_TRACE(label);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    const ProgramRun run = run_program(dir.path(), RunOptions{c.arguments});
    expect_refused(run, c.hint);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
  }
}

// A quiet run writes nothing at all when all goes well, whatever standard output is; what goes
// wrong still goes to standard error: a warning, the failure's line.
TEST(QuietRun, WritesNothingButWhatGoesWrong) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::string log;
    int status;
    std::string errors;  // a regular expression of the whole of standard error
    std::vector<std::string> names;
  } cases[] = {
      {"archived, the report to a file",
       {"-q", "Freport.txt"},
       kSampleLog,
       0,
       "",
       {"BW140691.LOG", "REPORT.TXT"}},
      {"the printer", {"--quiet", "P"}, kSampleLog, 0, "", {"BW140691.LOG", "printer"}},
      {"a log named, no report",
       {"-q", "--log", "BW.LOG", "NFNULL:"},
       kSampleLog,
       0,
       "",
       {"BW.LOG"}},
      {"a warning",
       {"-q", "FNULL:"},
       "",
       0,
       "bwlogsum: warning: BW\\.LOG is empty, so the report holds no call; [^\n]+\n",
       {"BW140691.LOG"}},
      {"a failure",
       {"-q", "NFnodir/report.txt"},
       kSampleLog,
       76,
       error_line_pattern(76, "path not found", "\\d+",
                          "; NODIR/REPORT\\.TXT: there is no directory NODIR"),
       {"BW.LOG"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", c.log);
    dir.write("printer", "");
    RunOptions options{c.arguments};
    options.fake_time = kRunDay;
    options.environment = {{"BWLOGSUM_LPT1", (dir / "printer").string()}};
    const ProgramRun run = run_program(dir.path(), options);
    EXPECT_EQ(run.exit_status, c.status) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(std::regex_match(run.errors, std::regex(c.errors))) << run.errors;
    std::vector<std::string> names = c.names;
    names.push_back("printer");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(dir.names(), names);
    if (std::find(names.begin(), names.end(), "REPORT.TXT") != names.end()) {
      EXPECT_EQ(dir.read("REPORT.TXT"), kSampleReport);
    }
    if (c.arguments[1] == "P") {
      EXPECT_EQ(dir.read("printer"), kSampleReport);
    }
  }
}

class QuietOnATerminal : public OnATerminalAtTheRunDay {};

// On a terminal too: the screen shows nothing of the run and the terminal's modes are never
// touched.
TEST_F(QuietOnATerminal, NothingIsDrawnAndTheTerminalIsLeftAlone) {
  ScratchDir dir;
  dir.write("BW.LOG", kSampleLog);
  TmuxSession terminal("echo before; stty -g > before; " + program_on_run_day("-q NFR.TXT") +
                           "; echo $? > status; stty -g > after; echo after",
                       dir.path());
  ASSERT_EQ(terminal.wait_exit(), 0);
  ASSERT_TRUE(terminal.wait_for("after"));
  const auto rows = terminal.rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "before");
  EXPECT_EQ(rows[1], "after");
  for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i], "") << "row " << i + 1;
  EXPECT_EQ(dir.read("status"), "0\n");
  EXPECT_EQ(dir.read("after"), dir.read("before"));
  EXPECT_EQ(modes(terminal), kGivenBack);
  EXPECT_EQ(dir.read("R.TXT"), kSampleReport);
}

}  // namespace
}  // namespace bw::testing
