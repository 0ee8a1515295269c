// The whole program on a host held in memory: command line to archived log.
#include "summariser/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "fake_host.h"
#include "process.h"
#include "texts.h"
#include "typed_command_line.h"

namespace bw {
namespace {

using testing::FakeHost;
using testing::golden;
using testing::typed_line;

// The host of a run: 6 February (so the run summarises the 5th), a log of one event line that
// records nothing, no keyboard.
void set_up_the_day(FakeHost& host) {
  host.clock_.time = {1991, 2, 6, 7, 30, 0};
  host.files_.files["BW.LOG"] = "> Feb 05 23:59:00 Nd1  The board is quiet\r\n";
  host.keyboard_.is_present = false;
}

// The console's row where the cursor stands, without its trailing blanks.
std::string cursor_row(const FakeHost& host) {
  const Frame& frame = host.video_.last;
  std::string row = testing::row_text(frame, frame.row);
  return row.erase(row.find_last_not_of(' ') + 1);
}

class WholeRunTest : public ::testing::Test {
 protected:
  WholeRunTest() { set_up_the_day(host); }
  FakeHost host;
};

TEST_F(WholeRunTest, AQuietDayInAFileThenTheLogIsArchived) {
  EXPECT_EQ(run_program(host, typed_line(" Fsummary.txt")), 0);
  EXPECT_EQ(host.files_.files.at("SUMMARY.TXT"), golden("empty_frame.txt"));
  EXPECT_EQ(host.files_.files.count("BW.LOG"), 0u);
  EXPECT_EQ(host.files_.files.count("BW050291.LOG"), 1u);
  EXPECT_EQ(host.files_.open_handles(), 0);  // the end of the program closed the report
  EXPECT_TRUE(host.video_.finished);
}

TEST_F(WholeRunTest, WithNTheReportGoesToItsFileAndTheLogKeepsItsName) {
  EXPECT_EQ(run_program(host, typed_line(" Nfsummary.txt")), 0);
  EXPECT_EQ(host.files_.files.at("SUMMARY.TXT"), golden("empty_frame.txt"));
  EXPECT_EQ(host.files_.files.count("BW.LOG"), 1u);  // N: the log keeps its name
}

// The summary date titles the report and names the archive: the day that --date gives, else the
// day before the run.
TEST_F(WholeRunTest, TheReportAndTheArchiveAreOfTheDayGivenElseOfTheDayBeforeTheRun) {
  const struct {
    std::vector<std::string_view> arguments;
    std::string title;
    std::string archive;
  } cases[] = {
      {{"Fsummary.txt"}, "Log for Feburary 5 ", "BW050291.LOG"},
      {{"--date", "1991-06-14", "Fsummary.txt"}, "Log for June 14 ", "BW140691.LOG"},
      {{"--date=2000-02-29", "Fsummary.txt"}, "Log for Feburary 29 ", "BW290200.LOG"},
      {{"--date", "1980-01-01", "Fsummary.txt"}, "Log for January 1 ", "BW010180.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    FakeHost fresh;
    set_up_the_day(fresh);
    const std::string log = fresh.files_.files.at("BW.LOG");
    EXPECT_EQ(run_program(fresh, read_command_line(c.arguments)), 0);
    const auto lines = testing::lines_of(fresh.files_.files.at("SUMMARY.TXT"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(c.title + "\r")) << lines[1];
    EXPECT_EQ(fresh.files_.files.count("BW.LOG"), 0u);
    ASSERT_EQ(fresh.files_.files.count(c.archive), 1u);
    EXPECT_EQ(fresh.files_.files.at(c.archive), log);
  }
}

// Lost writes that the device tells of only at its close: the run stops there, with the error
// report on the row after the open progress line, and the log is not archived.
TEST_F(WholeRunTest, AReportThatFailsToCloseStopsTheRunBeforeTheLogIsArchived) {
  const struct {
    const char* what;
    const char* typed;  // the arguments
    std::function<void(FakeHost&)> fail;
    std::function<std::string(FakeHost&)> delivered;
    int number;
  } cases[] = {
      {"report file on a full quota", " FREPORT.TXT",
       [](FakeHost& h) { h.files_.refuse_close["REPORT.TXT"] = Status::full(); },
       [](FakeHost& h) { return h.files_.files.at("REPORT.TXT"); }, error::disk_full},
      {"report file with a write fault", " FREPORT.TXT",
       [](FakeHost& h) {
         h.files_.refuse_close["REPORT.TXT"] = Status::device(device_code::write_fault);
       },
       [](FakeHost& h) { return h.files_.files.at("REPORT.TXT"); }, error::disk_media_error},
      {"printer capture file", " P",
       [](FakeHost& h) { h.printers_[0].close_status = Status::full(); },
       [](FakeHost& h) { return h.printers_[0].printed; }, error::disk_full},
      {"serial capture file", " FCOM2:",
       [](FakeHost& h) { h.serials_[1].close_status = Status::system(system_code::access_denied); },
       [](FakeHost& h) { return h.serials_[1].sent; }, error::path_file_access_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fresh;
    set_up_the_day(fresh);
    c.fail(fresh);
    EXPECT_EQ(run_program(fresh, typed_line(c.typed)), c.number);
    EXPECT_EQ(c.delivered(fresh), golden("empty_frame.txt"));
    EXPECT_EQ(fresh.files_.files.count("BW.LOG"), 1u);
    EXPECT_EQ(fresh.files_.files.count("BW050291.LOG"), 0u);
    EXPECT_EQ(fresh.files_.open_handles(), 0);
    EXPECT_LE(fresh.printers_[0].closes, 1) << "closed once, not again at the end";
    const std::string screen = testing::screen_text(fresh.video_.last);
    const std::string error_row = "\n" + std::string("Error ") + std::to_string(c.number) + "  at";
    EXPECT_NE(screen.find("\xFE Producing log summary..." + error_row), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Renaming"), std::string::npos) << screen;
  }
}

// What the host is told to watch of the log, for the line of a run that a signal ends: the names
// before the log is opened (the first operation), the file read right after its open, before
// anything of it is read; whatever the run does afterwards.
TEST_F(WholeRunTest, TheHostWatchesTheLogFromBeforeItsOpen) {
  const struct {
    const char* what;
    std::vector<std::string_view> arguments;
    const char* open;     // the operation that opens the log
    std::string watched;  // what the host is told before that
  } cases[] = {
      {"archived", {"FNULL:"}, "open_read", "names BW.LOG BW050291.LOG after 0"},
      {"kept by N", {"NFNULL:"}, "open_read", "names BW.LOG BW050291.LOG after 0"},
      {"a failed report", {"FKYBD:"}, "open_read", "names BW.LOG BW050291.LOG after 0"},
      {"named", {"--log", "old.log", "FNULL:"}, "open_read_given", "given old.log after 0"},
      {"standard input", {"--log", "-", "FNULL:"}, "open_read_given", "given - after 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fresh;
    set_up_the_day(fresh);
    for (const char* given : {"old.log", "-"}) fresh.files_.given[given] = "";
    fresh.plan.keep_journal = true;
    run_program(fresh, read_command_line(c.arguments));
    ASSERT_GE(fresh.plan.journal.size(), 3u);
    EXPECT_EQ(fresh.plan.journal[0].kind, c.open);
    EXPECT_EQ(fresh.plan.journal[1].kind, "identity");
    EXPECT_EQ(fresh.plan.journal[2].kind, "size");
    // The file read, under its archive's name once it is archived.
    std::string opened = fresh.plan.journal[0].name;
    if (opened == "BW.LOG" && !fresh.files_.files.count(opened)) opened = "BW050291.LOG";
    const std::string read = std::to_string(fresh.files_.file_at(opened).inode);
    EXPECT_EQ(fresh.watched, (std::vector<std::string>{c.watched, "read " + read + " after 2"}));
  }
}

// A log that the command line names keeps its name, as with N, and the console says so; the
// directory is not held, BW.LOG is not touched, and the day is that of the log's archive name.
TEST_F(WholeRunTest, ALogNamedOnTheCommandLineKeepsItsNameAndHoldsNothing) {
  const std::string log = testing::read_source_file("samples/BW.LOG");
  for (const std::string_view given : {"old/BW140691.LOG", "-"}) {
    SCOPED_TRACE(given);
    FakeHost fresh;
    set_up_the_day(fresh);
    fresh.hold_status = Status::system(system_code::sharing_violation);  // held elsewhere
    const std::string board_log = fresh.files_.files.at("BW.LOG");
    fresh.files_.given[std::string(given)] = log;
    const std::vector<std::string_view> arguments = {"--log", given, "--date", "1991-06-14",
                                                     "Fsummary.txt"};
    EXPECT_EQ(run_program(fresh, read_command_line(arguments)), 0) << fresh.standard_error;
    EXPECT_EQ(fresh.holds, 0);
    EXPECT_EQ(fresh.files_.given.at(std::string(given)), log);
    EXPECT_EQ(fresh.files_.files.at("BW.LOG"), board_log);
    EXPECT_EQ(fresh.files_.files.size(), 2u);  // BW.LOG and SUMMARY.TXT
    EXPECT_EQ(fresh.files_.files.at("SUMMARY.TXT"), golden("sample_day.txt"));
    const std::string screen = testing::screen_text(fresh.video_.last);
    EXPECT_NE(screen.find("\xFE Log renaming disabled.\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Renaming"), std::string::npos) << screen;
    EXPECT_EQ(fresh.files_.open_handles(), 0);
  }
}

// One run at a time archives in a directory: a run that would archive holds it before its banner,
// and one that finds it held ends at once with 51, having written, read and renamed nothing. A
// run with N renames nothing and holds nothing.
TEST_F(WholeRunTest, ARunThatWouldArchiveHoldsTheDirectoryOrEndsAtOnce) {
  const Status held_elsewhere =
      Status::system(system_code::sharing_violation)
          .told(Hint::fixed("another run of bwlogsum is working in this directory"));
  const struct {
    const char* what;
    CommandLine line;
    Status hold;
    int number;
    int holds;
  } cases[] = {
      {"held by another run", typed_line(" FNULL:"), held_elsewhere, error::internal_error, 1},
      {"free", typed_line(" FNULL:"), Status::ok(), 0, 1},
      {"with N, held by another run", typed_line(" NFNULL:"), held_elsewhere, 0, 0},
      {"with a log named, held by another run",
       read_command_line(std::vector<std::string_view>{"--log", "BW.LOG", "FNULL:"}),
       held_elsewhere, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fresh;
    set_up_the_day(fresh);
    fresh.files_.given["BW.LOG"] = fresh.files_.files.at("BW.LOG");
    fresh.hold_status = c.hold;
    fresh.plan.keep_journal = true;
    EXPECT_EQ(run_program(fresh, c.line), c.number);
    EXPECT_EQ(fresh.holds, c.holds);
    if (c.number == 0) continue;
    EXPECT_TRUE(fresh.plan.journal.empty()) << fresh.plan.journal.front().kind;
    EXPECT_EQ(fresh.files_.files.count("BW.LOG"), 1u);
    const std::string screen = testing::screen_text(fresh.video_.last);
    EXPECT_EQ(screen.find("Brindlewharf"), std::string::npos) << screen;
    const auto error = testing::final_error(cursor_row(fresh));
    ASSERT_TRUE(error) << screen;
    EXPECT_EQ(fresh.standard_error,
              "bwlogsum: error 51: internal error (program location " +
                  std::to_string(error->second) +
                  "); another run of bwlogsum is working in this directory\n");
  }
}

// A log that gives the scan no event line is told of once the console is done, the more telling
// of the two warnings alone where both would apply; the run ends as it would have. A log that
// the command line names is named as given, and what a rotation leaves is not said of it.
TEST_F(WholeRunTest, ALogWithoutAnEventLineIsToldOfOnStandardError) {
  const std::string empty = "bwlogsum: warning: BW.LOG is empty";
  const std::string no_event = "bwlogsum: warning: BW.LOG holds no event line";
  const std::string no_cr = "bwlogsum: warning: BW.LOG has no CR line ends";
  const std::string no_cr_rest =
      " has no CR line ends, so no event line was read as one; it was likely copied through a "
      "tool that turned CR LF into LF: give it CR LF line ends again (unix2dos does) and run the "
      "program on it once more\n";
  const struct {
    const char* what;
    std::string log;
    std::string warning;     // the line's beginning, "" for none
    std::string given = {};  // the log named on the command line, "" for BW.LOG
  } cases[] = {
      {"no byte", "", empty},
      {"Ctrl-Z first", "\x1A> Jun 14 10:00:00 Nd1  Sam on-line at 2400 baud\r", no_event},
      {"lines, none an event line", "Log begun 15 Jun 1991\r\n\r\n", no_event},
      {"an event line that records nothing", "> Jun 14 10:00:00 Nd1  Nothing to see\r\n", ""},
      {"no CR and no event line", "Log begun 15 Jun 1991\n", no_cr},
      {"a named log, no byte", "",
       "bwlogsum: warning: old.log is empty, so the report holds no call\n", "old.log"},
      {"a named log, no event line", "Log begun 15 Jun 1991\r\n",
       "bwlogsum: warning: old.log holds no event line (none begins with \">\"), so the report "
       "holds no call\n",
       "old.log"},
      {"a named log, no CR", "Log begun 15 Jun 1991\n", "bwlogsum: warning: old.log" + no_cr_rest,
       "old.log"},
      {"standard input, no byte", "",
       "bwlogsum: warning: standard input is empty, so the report holds no call\n", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fresh;
    set_up_the_day(fresh);
    std::vector<std::string_view> arguments = {"FNULL:"};
    if (c.given.empty()) {
      fresh.files_.files["BW.LOG"] = c.log;
    } else {
      fresh.files_.given[c.given] = c.log;
      arguments = {"--log", c.given, "FNULL:"};
    }
    EXPECT_EQ(run_program(fresh, read_command_line(arguments)), 0);
    EXPECT_EQ(fresh.files_.files.count("BW050291.LOG"), c.given.empty() ? 1u : 0u);
    if (c.warning.empty()) {
      EXPECT_EQ(fresh.standard_error, "");
    } else if (!c.given.empty()) {
      EXPECT_EQ(fresh.standard_error, c.warning);
    } else {
      EXPECT_TRUE(fresh.standard_error.starts_with(c.warning)) << fresh.standard_error;
      EXPECT_EQ(std::count(fresh.standard_error.begin(), fresh.standard_error.end(), '\n'), 1);
    }
  }
}

// The sample day's calls as data, as --json writes them.
const std::string kSampleCalls =
    R"({"date":"1991-06-14","call":1,"name":"Ada Quill","new":false,"speed":"2400","logon":"09:12","minutes":25,"uploads":["ADVENT.ZIP","MAPS.ARC"],"downloads":["NEWS.TXT"],"messages":["#14 on General","#15 on General","#16 on Trading"],"programs":[]})"
    "\n"
    R"({"date":"1991-06-14","call":2,"name":"Sam Birch","new":true,"speed":"local","logon":"10:40","minutes":65,"uploads":[],"downloads":[],"messages":["#3 on Sysop","#4 on Sysop"],"programs":["Shell to DOS"]})"
    "\n"
    R"({"date":"1991-06-14","call":3,"name":"Ada Quill","new":false,"speed":"2400","logon":"23:50","minutes":null,"uploads":[],"downloads":[],"messages":[],"programs":[]})"
    "\n";

// Where the journal first holds an operation of `kind` on `name`; the journal's size when none.
std::size_t first_of(const std::vector<testing::Operation>& journal, const std::string& kind,
                     const std::string& name) {
  for (std::size_t i = 0; i < journal.size(); ++i) {
    if (journal[i].kind == kind && journal[i].name == name) return i;
  }
  return journal.size();
}

// The calls as data are written whole, and closed, once the report is written and before it is
// closed, which is when a print command would be given it; the log is archived after both.
TEST_F(WholeRunTest, TheCallsAreWrittenWholeBetweenTheReportAndItsClose) {
  host.files_.files["BW.LOG"] = testing::read_source_file("samples/BW.LOG");
  host.plan.keep_journal = true;
  const std::vector<std::string_view> arguments = {"--json", "day.jsonl", "--date", "1991-06-14",
                                                   "Fsummary.txt"};
  EXPECT_EQ(run_program(host, read_command_line(arguments)), 0) << host.standard_error;
  EXPECT_EQ(host.files_.given_out.at("day.jsonl"), kSampleCalls);
  EXPECT_EQ(host.files_.files.at("SUMMARY.TXT"), golden("sample_day.txt"));
  const auto& journal = host.plan.journal;
  std::size_t last_report_write = 0;
  for (std::size_t i = 0; i < journal.size(); ++i) {
    if (journal[i].kind == "write" && journal[i].name == "SUMMARY.TXT") last_report_write = i;
  }
  const std::size_t created = first_of(journal, "create_given", "day.jsonl");
  const std::size_t calls_closed = first_of(journal, "close", "day.jsonl");
  const std::size_t report_closed = first_of(journal, "close", "SUMMARY.TXT");
  const std::size_t renamed = first_of(journal, "rename", "BW.LOG");
  EXPECT_LT(last_report_write, created);
  EXPECT_LT(created, calls_closed);
  EXPECT_LT(calls_closed, report_closed);
  EXPECT_LT(report_closed, renamed);
  EXPECT_LT(renamed, journal.size());
  EXPECT_EQ(host.files_.files.count("BW140691.LOG"), 1u);
  EXPECT_EQ(host.files_.open_handles(), 0);
}

// Calls that cannot be written stop the run with the number that a report file's failure gets,
// before the report is closed: a report for the printer is never printed, and the log keeps its
// name.
TEST_F(WholeRunTest, CallsThatCannotBeWrittenStopTheRunBeforeTheReportIsPrinted) {
  const struct {
    const char* what;
    std::function<void(FakeHost&)> fail;
    int number;
  } cases[] = {
      {"refused at its open",
       [](FakeHost& h) {
         h.files_.refuse["day.jsonl"] = Status::system(system_code::access_denied);
       },
       error::path_file_access_error},
      {"a write fault",
       [](FakeHost& h) {
         FakeHost dry;
         set_up_the_day(dry);
         dry.files_.files["BW.LOG"] = testing::read_source_file("samples/BW.LOG");
         dry.plan.keep_journal = true;
         run_program(dry,
                     read_command_line(std::vector<std::string_view>{"--json", "day.jsonl", "P"}));
         h.plan.fail_at = static_cast<int>(first_of(dry.plan.journal, "write", "day.jsonl")) + 1;
         h.plan.fail_with = Status::device(device_code::write_fault);
       },
       error::disk_media_error},
      {"a full disk",
       [](FakeHost& h) { h.files_.capacity = h.files_.files.at("BW.LOG").size() + 40; },
       error::disk_full},
      {"lost at its close",
       [](FakeHost& h) { h.files_.refuse_close["day.jsonl"] = Status::full(); }, error::disk_full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fresh;
    set_up_the_day(fresh);
    fresh.files_.files["BW.LOG"] = testing::read_source_file("samples/BW.LOG");
    c.fail(fresh);
    const std::vector<std::string_view> arguments = {"--json", "day.jsonl", "P"};
    EXPECT_EQ(run_program(fresh, read_command_line(arguments)), c.number);
    EXPECT_EQ(fresh.printers_[0].closes, 0) << "the report was given to the printer";
    EXPECT_GE(fresh.printers_[0].abandons, 1);
    EXPECT_EQ(fresh.files_.files.count("BW.LOG"), 1u);
    EXPECT_EQ(fresh.files_.files.count("BW050291.LOG"), 0u);
    EXPECT_EQ(fresh.files_.open_handles(), 0);
    EXPECT_NE(testing::screen_text(fresh.video_.last).find("\xFE Producing log summary...\nError"),
              std::string::npos)
        << testing::screen_text(fresh.video_.last);
  }
}

TEST_F(WholeRunTest, AFailureInTheReportLeavesTheLogUnderItsName) {
  EXPECT_EQ(run_program(host, typed_line(" FKYBD:")), error::bad_file_mode);
  EXPECT_EQ(host.files_.files.count("BW.LOG"), 1u);
  EXPECT_EQ(host.files_.files.size(), 1u);
}

// A failure is also one line on standard error, with the hint that it carries from where it was
// raised; the same line on a terminal, once the console has given it back. The location is the
// one the console's error line shows.
TEST_F(WholeRunTest, AFailureIsOneLineOnStandardErrorWithItsHint) {
  const struct {
    const char* what;
    const char* typed;  // the arguments
    std::function<void(FakeHost&)> set_up;
    int number;        // 0 for a run that ends well
    std::string line;  // "L" stands for the program location
  } cases[] = {
      {"no log, as the host tells it", " FR.TXT",
       [](FakeHost& h) {
         h.files_.files.erase("BW.LOG");
         h.files_.refuse["BW.LOG"] = Status::system(system_code::file_not_found)
                                         .told(Hint::fixed("BW.LOG is missing from /srv/bbs"));
       },
       error::file_not_found,
       "bwlogsum: error 53: file not found (program location L); BW.LOG is missing from "
       "/srv/bbs\n"},
      {"no device", " NX", nullptr, error::bad_file_name,
       "bwlogsum: error 64: bad file name (program location L); the letter \"X\" is none of P, S, "
       "F and D (see bwlogsum --help)\n"},
      {"no file name", " ND", nullptr, error::bad_file_name,
       "bwlogsum: error 64: bad file name (program location L); D names no report file: put the "
       "name right after it, as in Dreport.txt\n"},
      {"serial settings", " FCOM1:FAST", nullptr, error::bad_file_name,
       "bwlogsum: error 64: bad file name (program location L); the settings after COM1: do not "
       "read: \"FAST\" is no speed (such as 2400 or 9600)\n"},
      {"the keyboard", " FKYBD:", nullptr, error::bad_file_mode,
       "bwlogsum: error 54: bad file mode (program location L); KYBD: is the keyboard, which "
       "takes no report\n"},
      {"printer that does not answer", "", [](FakeHost& h) { h.printers_[0].status_at[1] = 0x01; },
       error::device_time_out,
       "bwlogsum: error 24: device time-out (program location L); the printer LPT1: is "
       "/dev/lp0 (nothing is set in BWLOGSUM_LPT1)\n"},
      {"printer set by its variable", " FLPT2:",
       [](FakeHost& h) {
         h.printers_[1].status_at[5] = 0x01;
         h.printers_[1].host_device = {"BWLOGSUM_LPT2", "|lp -d office", true};
       },
       error::device_time_out,
       "bwlogsum: error 24: device time-out (program location L); the printer LPT2: is "
       "|lp -d office (from BWLOGSUM_LPT2)\n"},
      {"print command that failed", " P",
       [](FakeHost& h) {
         h.printers_[0].close_status = Status::device(device_code::general_failure);
         h.printers_[0].host_device = {"BWLOGSUM_LPT1", "|lp -d office", true,
                                       Hint::fixed("it exited with status 3")};
       },
       error::device_io_error,
       "bwlogsum: error 57: device I/O error (program location L); the printer LPT1: is "
       "|lp -d office (from BWLOGSUM_LPT1): it exited with status 3\n"},
      {"serial port that does not answer", " FCOM2:",
       [](FakeHost& h) {
         h.serials_[1].send_result = platform::SerialPort::Result::time_out;
         h.serials_[1].host_device = {"BWLOGSUM_COM2", "/dev/ttyS1", false};
       },
       error::device_time_out,
       "bwlogsum: error 24: device time-out (program location L); the serial port COM2: is "
       "/dev/ttyS1 (nothing is set in BWLOGSUM_COM2)\n"},
      {"archive taken", " FNULL:", [](FakeHost& h) { h.files_.files["BW050291.LOG"] = "old"; },
       error::file_already_exists,
       "bwlogsum: error 58: file already exists (program location L); BW050291.LOG exists "
       "already: move it away, or run with N to keep the log\n"},
      {"a normal end", " FNULL:", nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool on_terminal : {false, true}) {
      SCOPED_TRACE(on_terminal ? "on a terminal" : "without a terminal");
      FakeHost fresh;
      set_up_the_day(fresh);
      fresh.on_terminal = on_terminal;
      if (c.set_up) c.set_up(fresh);
      EXPECT_EQ(run_program(fresh, typed_line(c.typed)), c.number);
      const auto error = testing::final_error(cursor_row(fresh));  // the console's error line
      std::string line = c.line;
      if (c.number == 0) {
        EXPECT_FALSE(error) << cursor_row(fresh);
      } else if (!error) {
        ADD_FAILURE() << "no error line: " << cursor_row(fresh);
        continue;
      } else {
        EXPECT_EQ(error->first, c.number);
        line.replace(line.find(" L)") + 1, 1, std::to_string(error->second));
      }
      EXPECT_EQ(fresh.standard_error, line);
    }
  }
}

}  // namespace
}  // namespace bw
