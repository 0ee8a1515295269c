// The hint at the end of a failure's line on standard error, for each name or setting of the
// operator's that can be at fault, from runs of the built program without a terminal: the file
// and the system's reason, the port with its device and what chose it, the part of the command
// line that did not read. Each case checks the exit status, the whole line and the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "sample_runs.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// The board's directory, with the sample log as BW.LOG, and how the program is run there.
struct Board {
  Board() { dir.write("BW.LOG", kSampleLog); }
  ScratchDir dir;
  RunOptions options;
};

struct HintCase {
  std::string what;
  std::vector<std::string> arguments;
  int error;
  // The whole of standard error: "L" stands for the program location, "@" for the board's
  // directory.
  std::string line;
  // Added to the environment; "@" stands for the board's directory.
  std::map<std::string, std::string> environment = {};
  // Made before the run, in this order: a name that ends in "/" a directory, any other a file
  // with the bytes given.
  std::vector<std::pair<std::string, std::string>> files = {};
  long long file_size_limit = 0;  // bytes a file may grow to, 0 for no limit
  // Sets up what the columns cannot; returns why this machine cannot make it, or "".
  std::function<std::string(Board&)> prepare = nullptr;
  // The board's names after the run: the log keeps its name unless the case says otherwise.
  std::vector<std::string> names = {"BW.LOG"};
};

// The run as nobody, in a board that everyone may use; why it cannot be, or "".
std::string as_nobody(Board& b) {
  if (const std::string cannot = cannot_run_as_nobody(); !cannot.empty()) return cannot;
  if (sanitized()) return "the sanitizer's leak checker needs a process of its own";
  fs::permissions(b.dir.path(), fs::perms::all);
  fs::permissions(b.dir / "BW.LOG", fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read);
  b.options.as_nobody = true;
  return "";
}

void run_table(const std::vector<HintCase>& cases) {
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.options.arguments = c.arguments;
    b.options.fake_time = kRunDay;
    for (const auto& [variable, value] : c.environment) {
      b.options.environment[variable] = b.dir.at_dir(value);
    }
    for (const auto& [name, bytes] : c.files) {
      if (name.ends_with('/')) {
        fs::create_directory(b.dir / name);
      } else {
        b.dir.write(name, bytes);
      }
    }
    b.options.file_size_limit = c.file_size_limit;
    const std::string cannot = c.prepare ? c.prepare(b) : "";
    if (!cannot.empty()) {
      std::printf("[ skipped  ] %s: %s\n", c.what.c_str(), cannot.c_str());
      continue;
    }
    const std::string log_before = b.dir.read(fs::exists(b.dir / "bw.log") ? "bw.log" : "BW.LOG");
    const ProgramRun run = run_program(b.dir.path(), b.options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, c.error) << run.output << run.errors;
    const auto told = final_error(run.output);
    if (!told || told->first != c.error) {
      ADD_FAILURE() << "no error " << c.error << " at the transcript's end:\n" << run.output;
      continue;
    }
    expect_error_line(run, b.dir, c.line);
    EXPECT_EQ(b.dir.names(), c.names);
    // The log, where it is left, is as it was.
    for (const std::string& name : c.names) {
      if (name == "BW.LOG" || name == "bw.log") {
        EXPECT_EQ(b.dir.read(name), log_before) << name;
      }
    }
  }
}

const std::string kArchiveTaken = "bwlogsum: error 58: file already exists (program location L); ";

// A log that is missing is told so, with the current directory, in whole_run_test.cpp; the
// hints of faults that fault_run_test.cpp and stopped_run_test.cpp make are checked there, whole
// lines and all. Here the hints of the log's other failures.
TEST(Hints, OfTheLogAndItsArchive) {
  run_table({
      {.what = "the archive of the day is there",
       .arguments = {"FNULL:"},
       .error = 58,
       .line = kArchiveTaken +
               "BW140691.LOG exists already: move it away, or run with N to keep the log",
       .files = {{"BW140691.LOG", "an older day"}},
       .names = {"BW.LOG", "BW140691.LOG"}},
      {.what = "the archive of the day is there in lower case",
       .arguments = {"FNULL:"},
       .error = 58,
       .line = kArchiveTaken +
               "BW140691.LOG (bw140691.log) exists already: move it away, or run with N to keep "
               "the log",
       .files = {{"bw140691.log", "an older day"}},
       .names = {"BW.LOG", "bw140691.log"}},
      {.what = "the log archived already",
       .arguments = {"FNULL:"},
       .error = 53,
       .line = "bwlogsum: error 53: file not found (program location L); BW.LOG is missing from "
               "the current directory, @; BW140691.LOG, the archive of the day to summarise, is "
               "there: the "
               "log was archived already",
       .files = {{"BW140691.LOG", "the day's log"}},
       .prepare =
           [](Board& b) {
             fs::remove(b.dir / "BW.LOG");
             return std::string();
           },
       .names = {"BW140691.LOG"}},
      {.what = "a directory that cannot be read to look the log up",
       .arguments = {"P"},
       .error = 53,
       .line = "bwlogsum: error 53: file not found (program location L); the current directory, "
               "@, could not be read to look for BW.LOG: too many open files",
       // Once the report is printed, the program has no descriptor left to read the directory
       // with.
       .environment = {{"BWLOGSUM_LPT1", "|cat >/dev/null; prlimit --pid $PPID --nofile=3:3"}},
       .prepare =
           [](Board& b) {
             if (sanitized())
               return std::string("the sanitizers' runtime needs descriptors to end");
             if (!have_command("prlimit")) return std::string("needs prlimit");
             // The log in another letter case is found by reading the directory.
             fs::rename(b.dir / "BW.LOG", b.dir / "bw.log");
             return std::string();
           },
       .names = {"bw.log"}},
  });
}

TEST(Hints, OfTheReportFile) {
  const std::string refused = "bwlogsum: error 75: path/file access error (program location L); ";
  run_table({
      {.what = "no such directory",
       .arguments = {"NFnodir/report.txt"},
       .error = 76,
       .line = "bwlogsum: error 76: path not found (program location L); NODIR/REPORT.TXT: there "
               "is no directory NODIR"},
      {.what = "it is BW.LOG",
       .arguments = {"NFbw.log"},
       .error = 75,
       .line = refused + "BW.LOG: it is the log"},
      {.what = "it is an archive",
       .arguments = {"NFbw130691.log"},
       .error = 75,
       .line = refused + "BW130691.LOG: it is an archive of the log",
       .files = {{"BW130691.LOG", "an older day"}},
       .names = {"BW.LOG", "BW130691.LOG"}},
      {.what = "it has an archive's name",
       .arguments = {"NFold/bw010191.log"},
       .error = 75,
       .line = refused +
               "OLD/BW010191.LOG (old/bw010191.log): it has the name of an archive of the log",
       .files = {{"old/", ""}, {"old/bw010191.log", "a day kept elsewhere"}},
       .names = {"BW.LOG", "old"}},
      {.what = "a link of another user",
       .arguments = {"NFday.txt"},
       .error = 75,
       .line = refused + "DAY.TXT (day.txt): it is reached through day.txt, a link of another user",
       .prepare =
           [](Board& b) {
             if (::geteuid() != 0) return std::string("needs root to make a link of another user");
             const fs::path link = b.dir / "day.txt";
             fs::create_symlink("elsewhere.txt", link);
             if (::lchown(link.c_str(), kNobody, kNobody) != 0) return std::string("lchown failed");
             return std::string();
           },
       .names = {"BW.LOG", "day.txt"}},
      {.what = "a read-only file",
       .arguments = {"NFday.txt"},
       .error = 75,
       .line = refused + "DAY.TXT (day.txt): permission denied",
       .files = {{"day.txt", "kept"}},
       .prepare =
           [](Board& b) {
             fs::permissions(b.dir / "day.txt", fs::perms::owner_read | fs::perms::others_read);
             return as_nobody(b);
           },
       .names = {"BW.LOG", "day.txt"}},
      {.what = "a new file in a directory the user may not write",
       .arguments = {"NFday.txt"},
       .error = 75,
       .line = refused + "DAY.TXT cannot be made in @: permission denied",
       .prepare =
           [](Board& b) {
             const std::string cannot = as_nobody(b);
             fs::permissions(b.dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
             return cannot;
           }},
      {.what = "a new file in a directory below that the user may not write",
       .arguments = {"NFlocked/day.txt"},
       .error = 75,
       .line = refused +
               "LOCKED/DAY.TXT (locked/DAY.TXT) cannot be made in @/locked: permission denied",
       .files = {{"locked/", ""}},
       .prepare = as_nobody,
       .names = {"BW.LOG", "locked"}},
      {.what = "the file-size limit",
       .arguments = {"NFday.txt"},
       .error = 61,
       .line = "bwlogsum: error 61: disk full (program location L); DAY.TXT: file too large",
       .file_size_limit = 1024,
       .names = {"BW.LOG", "DAY.TXT"}},
  });
}

TEST(Hints, OfTheCommandLine) {
  const std::string bad_name = "bwlogsum: error 64: bad file name (program location L); ";
  run_table({
      {.what = "a letter that is no output",
       .arguments = {"NX"},
       .error = 64,
       .line = bad_name + "the letter \"X\" is none of P, S, F and D (see bwlogsum --help)"},
      {.what = "a file letter without a name",
       .arguments = {"NF"},
       .error = 64,
       .line = bad_name + "F names no report file: put the name right after it, as in Freport.txt"},
      {.what = "serial settings that do not read",
       .arguments = {"NFCOM1:9601"},
       .error = 64,
       .line = bad_name +
               "the settings after COM1: do not read: \"9601\" is no speed (such as 2400 or 9600)"},
      {.what = "the keyboard",
       .arguments = {"NFKYBD:"},
       .error = 54,
       .line = "bwlogsum: error 54: bad file mode (program location L); KYBD: is the keyboard, "
               "which takes no report"},
  });
}

TEST(Hints, OfThePrinterPorts) {
  const std::string time_out = "bwlogsum: error 24: device time-out (program location L); ";
  const std::string io_error = "bwlogsum: error 57: device I/O error (program location L); ";
  run_table({
      {.what = "the default device is not there",
       .arguments = {"NP"},
       .error = 24,
       .line = time_out +
               "the printer LPT1: is /dev/lp0 (nothing is set in BWLOGSUM_LPT1): no such file or "
               "directory: set BWLOGSUM_LPT1 to the printer's device file or to a print command "
               "such as '|lp -s'",
       .prepare =
           [](Board&) {
             if (std::getenv("BWLOGSUM_LPT1")) return std::string("BWLOGSUM_LPT1 is set here");
             if (fs::exists("/dev/lp0")) return std::string("this machine has /dev/lp0");
             return std::string();
           }},
      {.what = "the second port's default device is not there",
       .arguments = {"NDLPT2:"},
       .error = 24,
       .line = time_out +
               "the printer LPT2: is /dev/lp1 (nothing is set in BWLOGSUM_LPT2): no such file or "
               "directory: set BWLOGSUM_LPT2 to the printer's device file or to a print command "
               "such as '|lp -s'",
       .prepare =
           [](Board&) {
             if (std::getenv("BWLOGSUM_LPT2")) return std::string("BWLOGSUM_LPT2 is set here");
             if (fs::exists("/dev/lp1")) return std::string("this machine has /dev/lp1");
             return std::string();
           }},
      {.what = "a capture file that is not there",
       .arguments = {"NDLPT2:"},
       .error = 24,
       .line = time_out +
               "the printer LPT2: is printed.txt (from BWLOGSUM_LPT2): no such file or directory",
       .environment = {{"BWLOGSUM_LPT2", "printed.txt"}}},
      {.what = "a capture file that is the log",
       .arguments = {"NP"},
       .error = 75,
       .line = "bwlogsum: error 75: path/file access error (program location L); the printer "
               "LPT1: is BW.LOG (from BWLOGSUM_LPT1): it is the log",
       .environment = {{"BWLOGSUM_LPT1", "BW.LOG"}}},
      {.what = "a print command's exit status",
       .arguments = {"NP"},
       .error = 57,
       .line = io_error +
               "the printer LPT1: is |cat >/dev/null; exit 3 (from BWLOGSUM_LPT1): it exited "
               "with status 3",
       .environment = {{"BWLOGSUM_LPT1", "|cat >/dev/null; exit 3"}}},
      {.what = "a print command that a signal ends",
       .arguments = {"NP"},
       .error = 57,
       .line = io_error +
               "the printer LPT1: is |cat >/dev/null; kill -TERM $$ (from BWLOGSUM_LPT1): it was "
               "ended by SIGTERM",
       .environment = {{"BWLOGSUM_LPT1", "|cat >/dev/null; kill -TERM $$"}}},
  });
}

TEST(Hints, OfTheSerialPorts) {
  run_table({
      {.what = "a capture file at the file-size limit",
       .arguments = {"NFCOM1:"},
       .error = 24,
       .line = "bwlogsum: error 24: device time-out (program location L); the serial port COM1: "
               "is com1.txt (from BWLOGSUM_COM1): file too large",
       .environment = {{"BWLOGSUM_COM1", "com1.txt"}},
       .files = {{"com1.txt", ""}},
       .file_size_limit = 1024,
       .names = {"BW.LOG", "com1.txt"}},
      {.what = "a capture file that is an archive",
       .arguments = {"NFCOM2:"},
       .error = 75,
       .line = "bwlogsum: error 75: path/file access error (program location L); the serial port "
               "COM2: is bw130691.log (from BWLOGSUM_COM2): it is an archive of the log",
       .environment = {{"BWLOGSUM_COM2", "bw130691.log"}},
       .files = {{"bw130691.log", "an older day"}},
       .names = {"BW.LOG", "bw130691.log"}},
  });
}

}  // namespace
}  // namespace bw::testing
