// Whole runs of the built program in scratch directories, without a terminal, under a fixed
// clock: the report bytes, the transcript, the directory afterwards and the exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"

namespace bw::testing {
namespace {

// The transcript shows code page 437 as UTF-8: the bullet FEh is "■".
const std::string kBullet = "\u25A0";

// Compares whole lines, so a progress line counts only when its "done!" stands on the same line.
// The tests use it both to require a line and to rule one out.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Index of the first line that starts with `prefix`, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With a start position of 0, rfind tests that one place alone, so this is a prefix test and
    // not a search through the line.
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

struct Expect {
  int exit_status = 0;
  std::vector<std::string> files;  // the directory afterwards
  std::string report_file;         // name of a file that must hold the sample report
};

// Fixture for the tests that run the program. Tests with one scenario write their files into `dir`
// and call run(); tests with a table of cases make a ScratchDir for each case, so that no case
// sees the files of the one before.
class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Archive names and console times are compared as text, so they hold only under a fixed clock.
    // A skip in SetUp also keeps the test body from running.
    if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
  // Runs the program inside `dir`, so the log must be written there first. A second call in the
  // same test finds whatever the first one left behind.
  ProgramRun run(std::vector<std::string> arguments, const std::string& when = kRunDay,
                 std::map<std::string, std::string> environment = {}) {
    RunOptions options;
    options.arguments = std::move(arguments);
    options.fake_time = when;
    options.environment = std::move(environment);
    return run_program(dir.path(), options);
  }
  // GoogleTest builds a new fixture object for each test, so nothing in here carries over from one
  // test to the next.
  ScratchDir dir;
};

TEST_F(WholeRun, ReportToEachDevice) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> files_after;
    std::string report_in;  // file that holds the report, "" for none
    bool renamed;
  };
  // A leading N keeps the log under its own name; the other runs rename it to the archive name.
  // The case of the letter and of the file name makes no difference: "freport.txt" and
  // "Freport.txt" both give REPORT.TXT. NULL: and SCRN: are devices, so no file of that name may
  // turn up.
  const Case cases[] = {
      {{}, {"BW140691.LOG", "printer"}, "printer", true},
      {{"P"}, {"BW140691.LOG", "printer"}, "printer", true},
      {{"Freport.txt"}, {"BW140691.LOG", "REPORT.TXT", "printer"}, "REPORT.TXT", true},
      {{"freport.txt"}, {"BW140691.LOG", "REPORT.TXT", "printer"}, "REPORT.TXT", true},
      {{"FNULL:"}, {"BW140691.LOG", "printer"}, "", true},
      {{"NFSCRN:"}, {"BW.LOG", "printer"}, "", false},
      {{"NS"}, {"BW.LOG", "printer"}, "", false},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    scratch.write("BW.LOG", kSampleLog);
    // The file that stands in for the printer exists before each run, which is why every expected
    // directory lists it, even where the report goes elsewhere.
    scratch.write("printer", "");
    RunOptions options;
    options.arguments = c.arguments;
    options.fake_time = kRunDay;
    options.environment = {{"BWLOGSUM_LPT1", (scratch / "printer").string()}};
    const ProgramRun result = run_program(scratch.path(), options);
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(result.exit_status, 0) << label << "\n" << result.output << result.errors;
    // This compares vectors, so the order of the names counts as well, and an extra file fails it
    // just as a missing one does.
    EXPECT_EQ(scratch.names(), c.files_after) << label;
    if (!c.report_in.empty()) {
      EXPECT_EQ(scratch.read(c.report_in), kSampleReport) << label;
    }
    const std::string log_name = c.renamed ? "BW140691.LOG" : "BW.LOG";
    // The rename must carry the log over byte for byte, and a run with N must leave its bytes
    // alone.
    EXPECT_EQ(scratch.read(log_name), kSampleLog) << label;

    const auto lines = lines_of(result.output);
    // Comparing with c.renamed checks both directions: the line must be there after a rename and
    // must be absent when N kept the log.
    EXPECT_EQ(has_line(lines, kBullet + " Renaming log file... done!"), c.renamed) << label;
    EXPECT_EQ(find_line(lines, kBullet + " BW-Logsum down at ") >= 0, true) << label;
  }
}

TEST_F(WholeRun, PrinterRunTranscript) {
  dir.write("BW.LOG", kSampleLog);
  dir.write("printer", "");
  // The clock starts at 01:12:07 and may move on during the run. The patterns below accept any
  // last digit of the seconds, so they hold until the clock reaches 01:12:10.
  const ProgramRun result =
      run({}, "1991-06-15 01:12:07", {{"BWLOGSUM_LPT1", (dir / "printer").string()}});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const auto lines = lines_of(result.output);
  // Stops the test before the indexing below could go past the end. It covers lines[0] to
  // lines[12]; lines[13] has its own exact check further down.
  ASSERT_GE(lines.size(), 13u) << result.output;
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(std::regex_match(
      lines[1],
      std::regex(kBullet + " Brindlewharf Log Summary firing up at 01:12:0\\d 06-15-1991")))
      << lines[1];
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], kBullet + " Output device not specified: assuming printer output required.");
  EXPECT_EQ(lines[7], kBullet + " Reading BW.LOG... done!");
  EXPECT_EQ(lines[8], kBullet + " Producing log summary... done!");
  EXPECT_EQ(lines[9], kBullet + " Renaming log file... done!");
  EXPECT_EQ(lines[10], "");
  EXPECT_TRUE(std::regex_match(
      lines[11], std::regex(kBullet + " BW-Logsum down at 01:12:0\\d 06-15-1991\\. We hope "
                                      "you've registered Brindlewharf!")))
      << lines[11];
  // The farewell line fills the width: the cursor wraps to the next row, and the line end
  // leaves that row empty.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(dir.read("printer"), kSampleReport);
}

TEST_F(WholeRun, ScreenReportWithoutATerminalDoesNotWait) {
  dir.write("BW.LOG", kSampleLog);
  const ProgramRun result = run({"NS"});
  ASSERT_EQ(result.exit_status, 0) << result.output << result.errors;
  const auto lines = lines_of(result.output);
  int pauses = 0;
  // The comparison binds tighter than +=, so each line that equals the prompt adds 1 and any other
  // adds 0.
  for (const auto& line : lines) pauses += line == kBullet + " Press any key to continue...";
  EXPECT_EQ(pauses, 4);
  EXPECT_TRUE(has_line(lines, "local *Sam Birch             10:40 for 1 hrs 5 mins"));
  const int producing = find_line(lines, kBullet + " Producing log summary...");
  // Without this stop, a result of -1 would make the index below 0 and compare the first line of
  // the transcript instead. The 24 characters taken there are the length of "Brindlewharf Log
  // Summary".
  ASSERT_GE(producing, 0);
  // The report's first line end ends the console line that holds the progress prefix.
  EXPECT_EQ(lines[static_cast<std::size_t>(producing + 1)].substr(0, 24),
            "Brindlewharf Log Summary");
  // The other progress lines begin with the bullet, so a line that starts with "done!" can only be
  // one whose prefix was cut off by the report.
  EXPECT_EQ(find_line(lines, "done!") >= 0, true) << "done! stands alone below the report";
  EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});

  ScratchDir other;
  other.write("BW.LOG", kSampleLog);
  // Sending the report to SCRN: as a file name shows the same calls on the screen, but without the
  // pauses that S makes.
  RunOptions options{.arguments = {"NFSCRN:"}, .fake_time = kRunDay};
  const ProgramRun no_pauses = run_program(other.path(), options);
  EXPECT_EQ(no_pauses.output.find("Press any key"), std::string::npos);
  EXPECT_NE(no_pauses.output.find("Sam Birch"), std::string::npos);
}

TEST_F(WholeRun, ReportIntoALowerCaseDirectoryThatExists) {
  dir.write("BW.LOG", kSampleLog);
  // The directory has to exist beforehand: a report path whose directory is missing ends the run
  // with error 76.
  std::filesystem::create_directory(dir / "sub");
  // The program turns the whole path into upper case for its message, SUB/DAY.TXT, yet finds the
  // existing "sub". Only the new file gets the upper-case name.
  const ProgramRun result = run({"NDsub/day.txt"});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(dir.read("sub/DAY.TXT"), kSampleReport);
  EXPECT_TRUE(
      has_line(lines_of(result.output), kBullet + " Output to file (SUB/DAY.TXT) requested."));
  // Neither a second directory SUB nor an archive may appear: the report went into "sub", and N
  // kept the log.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW.LOG", "sub"}));
}

TEST_F(WholeRun, FailuresEndWithTheErrorLineAndItsNumber) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    bool log_present;
    int error;
    std::string line_before;  // the console line the report follows
    // The line on standard error, before and after its program location.
    std::string told;
    std::string hint;
  };
  // The line before the error shows how far each run came. A missing log stops it at the reading
  // step, while a bad letter, name or path shows only once the summary is being produced, after
  // the log was read.
  const Case cases[] = {
      {"unknown letter",
       {"X"},
       true,
       64,
       kBullet + " Producing log summary...",
       "bad file name",
       "; the letter \"X\" is none of P, S, F and D (see bwlogsum --help)"},
      {"F alone",
       {"F"},
       true,
       64,
       kBullet + " Producing log summary...",
       "bad file name",
       "; F names no report file: put the name right after it, as in Freport.txt"},
      {"no log",
       {"Freport.txt"},
       false,
       53,
       kBullet + " Reading BW.LOG...",
       "file not found",
       "; BW.LOG is missing from the current directory, "},
      {"report is a directory",
       {"Fadir"},
       true,
       75,
       kBullet + " Producing log summary...",
       "path/file access error",
       "; ADIR (adir): is a directory"},
      {"missing directory",
       {"Fnone/r.txt"},
       true,
       76,
       kBullet + " Producing log summary...",
       "path not found",
       "; NONE/R.TXT: there is no directory NONE"},
      {"full disk",
       {"F/dev/full"},
       true,
       61,
       kBullet + " Producing log summary...",
       "disk full",
       "; /DEV/FULL (/dev/full): no space left on device"},
  };
  // Program locations as the console showed them, by error number. Two cases end with 64, so the
  // later one replaces the earlier; each is still checked against the location of its own run.
  std::map<int, std::string> location_of;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    // The hint for a missing log ends with the current directory, which the system reports with
    // symbolic links resolved. The canonical form matches it even where the scratch path leads
    // through a link.
    const std::string directory = std::filesystem::canonical(scratch.path()).string();
    if (c.log_present) scratch.write("BW.LOG", kSampleLog);
    // Made in lower case for every case, though only "Fadir" refers to it: the hint there names
    // both ADIR, as asked for, and adir, as found.
    std::filesystem::create_directory(scratch / "adir");
    RunOptions options{.arguments = c.arguments, .fake_time = kRunDay};
    const ProgramRun result = run_program(scratch.path(), options);
    EXPECT_EQ(result.exit_status, c.error) << c.name << "\n" << result.output;
    // The error line is the last: nothing after the report.
    const auto told = final_error(result.output);
    const auto lines = lines_of(result.output);
    // Guards the dereference of `told` and the index size() - 2 below. Recording a failure and
    // going on, where an ASSERT would leave the function, lets the remaining cases run.
    if (!told || lines.size() < 2) {
      ADD_FAILURE() << "no error line after a line of the run:\n" << result.output;
      continue;
    }
    EXPECT_EQ(told->first, c.error) << c.name;
    EXPECT_EQ(lines[lines.size() - 2], c.line_before) << c.name;
    // Taken from the console before the next check, which builds the expected standard error from
    // it: both outputs must give the same location.
    location_of[c.error] = std::to_string(told->second);
    EXPECT_EQ(result.errors, "bwlogsum: error " + std::to_string(c.error) + ": " + c.told +
                                 " (program location " + location_of[c.error] + ")" + c.hint +
                                 (c.error == 53 ? directory : "") + "\n")
        << c.name;
    const auto names = scratch.names();
    // The log is renamed only after the report is done, so a run that fails earlier must leave
    // BW.LOG in place.
    EXPECT_EQ(std::count(names.begin(), names.end(), "BW.LOG"), c.log_present ? 1 : 0) << c.name;
    // Matters for the run without a log, which asks for Freport.txt: the log is opened first, so
    // its failure must not leave an empty report behind.
    EXPECT_EQ(std::count(names.begin(), names.end(), "REPORT.TXT"), 0) << c.name;
  }
  // The log's open, the report's open and the report's first write are three places.
  EXPECT_NE(location_of[53], location_of[64]);
  EXPECT_NE(location_of[64], location_of[61]);
  EXPECT_NE(location_of[53], location_of[61]);
  EXPECT_EQ(location_of[64], location_of[75]) << "both fail at the report's open";
}

TEST_F(WholeRun, SecondRunOnTheSameDayStopsAtTheRename) {
  dir.write("BW.LOG", kSampleLog);
  // The first run archives the log as BW140691.LOG, the very name that the second run, under the
  // same date, will want.
  ASSERT_EQ(run({"FNULL:"}).exit_status, 0);
  // One line longer than the sample, so that the reads at the end can tell the two logs apart and
  // show that neither replaced the other.
  const std::string newer = kSampleLog + "> Jun 14 23:59:00 Nd1  User off-line\r\n";
  dir.write("BW.LOG", newer);
  const ProgramRun second = run({"FNULL:"});
  EXPECT_EQ(second.exit_status, 58) << second.output;
  const auto lines = lines_of(second.output);
  const int at = find_line(lines, "Error 58  at pgm-ctr: ");
  // Requires at least 1, not 0, because the line before the error is read next.
  ASSERT_GE(at, 1) << second.output;
  // No "done!": the error report's line end ends the rename line.
  EXPECT_EQ(lines[static_cast<std::size_t>(at - 1)], kBullet + " Renaming log file...");
  EXPECT_EQ(second.errors, "bwlogsum: error 58: file already exists (program location " +
                               std::to_string(final_error(second.output)->second) +
                               "); BW140691.LOG exists already: move it away, or run with N to "
                               "keep the log\n");
  EXPECT_EQ(dir.read("BW.LOG"), newer);
  EXPECT_EQ(dir.read("BW140691.LOG"), kSampleLog);
}

TEST_F(WholeRun, ArchiveNameIsTheDayBeforeTheRunDate) {
  struct Case {
    const char* when;
    const char* archive;
  };
  // Each date crosses a month or year end. The day before 1 March is the 29th in 1992, a leap
  // year, but the 28th in 2100, which is not one; 1 January 2000 goes back to 31 December 1999.
  // The name holds day, month and two digits of the year.
  for (const Case& c :
       {Case{"1992-03-01 08:00:00", "BW290292.LOG"}, Case{"2000-01-01 08:00:00", "BW311299.LOG"},
        Case{"2100-03-01 08:00:00", "BW280200.LOG"}}) {
    ScratchDir scratch;
    scratch.write("BW.LOG", kSampleLog);
    RunOptions options{.arguments = {"FNULL:"}, .fake_time = c.when};
    EXPECT_EQ(run_program(scratch.path(), options).exit_status, 0) << c.when;
    EXPECT_EQ(scratch.names(), std::vector<std::string>{c.archive}) << c.when;
  }
}

// A log whose CR LF line ends became LF alone, or that gives the scan no event line at all (an
// empty one above all, as a rotation leaves it), reads without a failure but to no avail: the
// run ends as usual, and then says so on standard error, in one line. The transcript is that of
// any run.
TEST_F(WholeRun, ALogReadToNoAvailIsNamedOnStandardError) {
  // These texts are compared in full with standard error and then looked up in the manual page, so
  // a change of wording has to be made in the program, here and in the page together.
  const std::string warning =
      "bwlogsum: warning: BW.LOG has no CR line ends, so no event line was read as one; it was "
      "likely copied through a tool that turned CR LF into LF: give it CR LF line ends again "
      "(unix2dos does) and run the program on it once more\n";
  const std::string empty =
      "bwlogsum: warning: BW.LOG is empty, so the report holds no call; a log rotated away leaves "
      "an empty one in its place (as logrotate's create does): the day's calls are then in the "
      "rotated file\n";
  const std::string no_event_line =
      "bwlogsum: warning: BW.LOG holds no event line (none begins with \">\"), so the report holds "
      "no call; a log rotated away and begun afresh holds none yet: the day's calls are then in "
      "the "
      "rotated file\n";
  std::string lf_log = kSampleLog;
  // Drops every CR and leaves the LFs, as a copy through a converting tool would.
  std::erase(lf_log, '\r');
  // More than one text could seem to fit a log. An empty one has no CR either, but is told that it
  // is empty; a single CR LF at the very end is enough to rule out the text about missing CRs.
  const struct {
    const char* what;
    std::string log;
    std::string told;
  } cases[] = {
      {"LF line ends", lf_log, warning},
      {"CR LF line ends", kSampleLog, ""},
      // Its lines run together into pieces of 255 bytes, and none begins with ">".
      {"LF line ends but for the last line", lf_log + "> Jun 14 23:59:00 Nd1  User off-line\r\n",
       no_event_line},
      {"an empty log", "", empty},
      {"lines but no event line", "Log begun 14 Jun 1991\r\n\r\n", no_event_line},
      {"LF line ends after a Ctrl-Z", "\x1A" + lf_log, no_event_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    scratch.write("BW.LOG", c.log);
    RunOptions options{.arguments = {"FR.TXT"}, .fake_time = kRunDay};
    const ProgramRun result = run_program(scratch.path(), options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, c.told);
    // The warning belongs to standard error alone; the console transcript must not mention it.
    EXPECT_EQ(result.output.find("warning"), std::string::npos);
    EXPECT_TRUE(has_line(lines_of(result.output), kBullet + " Renaming log file... done!"))
        << result.output;
    // The warning does not hold the run back: the report is written and the log archived even when
    // no call was found.
    EXPECT_EQ(scratch.names(), (std::vector<std::string>{"BW140691.LOG", "R.TXT"}));
  }
  // The manual page quotes them, broken over lines.
  std::string page = read_source_file("docs/bwlogsum.1");
  // The page breaks its lines where they fill up, so line ends become blanks before the search.
  // For the same reason the search leaves off the newline that ends each message.
  std::replace(page.begin(), page.end(), '\n', ' ');
  for (const std::string& quoted : {warning, empty, no_event_line}) {
    EXPECT_NE(page.find(quoted.substr(0, quoted.size() - 1)), std::string::npos) << quoted;
  }
}

TEST_F(WholeRun, FiveThousandCallsAllReachTheCallSummary) {
  std::string log;
  for (int i = 0; i < 5000; ++i) {
    char line[128];
    // The start minute repeats every 60 calls, and four digits keep all names equally long. Call
    // 4999 starts at 10:19, since 4999 = 83 * 60 + 19, and the off-line event at 11:00 makes it 41
    // minutes, the figure checked at the end.
    std::snprintf(line, sizeof line,
                  "> Jun 14 10:%02d:00 Nd1  Caller %04d on-line at 9600 baud\r\n", i % 60, i);
    log += line;
    // Each call ends before the next begins, because all of them use the same node, Nd1.
    log += "> Jun 14 11:00:00 Nd1  User off-line\r\n";
  }
  dir.write("BW.LOG", log);
  ASSERT_EQ(run({"NFr.txt"}).exit_status, 0);
  const auto lines = lines_of(dir.read("R.TXT"));
  int rows = 0;
  // Counts only lines that begin with the speed and a generated name, so headings and other parts
  // of the report add nothing.
  for (const auto& line : lines) rows += line.rfind("9600   Caller ", 0) == 0;
  EXPECT_EQ(rows, 5000);
  EXPECT_NE(dir.read("R.TXT").find("9600   Caller 4999" + std::string(11, ' ') +
                                   "10:19 for 0 hrs 41 mins\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace bw::testing
