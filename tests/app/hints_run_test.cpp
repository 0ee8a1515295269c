// The hint at the end of a failure's line on standard error, for each name or setting of the
// operator's that can be at fault, from runs of the built program without a terminal: the file
// and the system's reason, the port with its device and what chose it, the part of the command
// line that did not read. Each case checks the exit status, the whole line and the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "process.h"
#include "pty_line.h"
#include "sample_runs.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// The board's directory, with the sample log as BW.LOG, and how the program is run there.
struct Board {
  Board() { dir.write("BW.LOG", kSampleLog); }
  ScratchDir dir;
  RunOptions options;
  std::string device;             // a device made for the case, for "%" in the line
  std::unique_ptr<PtyLine> line;  // standing in for a serial line
  void print_through(const std::string& variable, const std::string& value) {
    options.environment[variable] = value;
  }
};

struct HintCase {
  std::string what;
  std::vector<std::string> arguments;
  int error;
  // The whole of standard error: "L" stands for the program location, "@" for the board's
  // directory, "%" for the device the case made.
  std::string line;
  // Sets the case up; returns why this machine cannot make it, or "".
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

// COM1 on a pseudo-terminal whose far side reads nothing, so that the line fills up and the
// port's time-out, a short one, ends the run.
std::string serial_line_nobody_reads(Board& b) {
  b.line = std::make_unique<PtyLine>();
  if (!b.line->opened()) return "no pty";
  b.device = b.line->name();
  b.options.environment["BWLOGSUM_COM1"] = b.device;
  b.dir.write("BW.LOG", many_calls(3000));  // a report far larger than the line holds
  b.options.port_time_out_ms = kShortPortTimeOutMs;
  return "";
}

void run_table(const std::vector<HintCase>& cases) {
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.what);
    Board b;
    b.options.arguments = c.arguments;
    b.options.fake_time = kRunDay;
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
    ASSERT_TRUE(told && told->first == c.error) << run.output;
    std::string line = c.line;
    line.replace(line.find(" L)") + 1, 1, std::to_string(told->second));
    line = b.dir.at_dir(line);
    if (const std::size_t at = line.find('%'); at != std::string::npos)
      line.replace(at, 1, b.device);
    EXPECT_EQ(run.errors, line + "\n");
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

// A log that is missing is told so, with the current directory, in whole_run_test.cpp; here the
// hints of the log's other failures.
TEST(Hints, OfTheLogAndItsArchive) {
  run_table({
      {"the archive of the day is there",
       {"FNULL:"},
       58,
       kArchiveTaken + "BW140691.LOG exists already: move it away, or run with N to keep the log",
       [](Board& b) {
         b.dir.write("BW140691.LOG", "an older day");
         return std::string();
       },
       {"BW.LOG", "BW140691.LOG"}},
      {"the archive of the day is there in lower case",
       {"FNULL:"},
       58,
       kArchiveTaken +
           "BW140691.LOG (bw140691.log) exists already: move it away, or run with N to keep the "
           "log",
       [](Board& b) {
         b.dir.write("bw140691.log", "an older day");
         return std::string();
       },
       {"BW.LOG", "bw140691.log"}},
      {"a directory that cannot be read to look the log up",
       {"P"},
       53,
       "bwlogsum: error 53: file not found (program location L); the current directory, @, could "
       "not be read to look for BW.LOG: too many open files",
       [](Board& b) {
         if (sanitized()) return std::string("the sanitizers' runtime needs descriptors to end");
         if (!have_command("prlimit")) return std::string("needs prlimit");
         // The log in another letter case is found by reading the directory; once the report is
         // printed, the program has no descriptor left to read it with.
         fs::rename(b.dir / "BW.LOG", b.dir / "bw.log");
         b.print_through("BWLOGSUM_LPT1", "|cat >/dev/null; prlimit --pid $PPID --nofile=3:3");
         return std::string();
       },
       {"bw.log"}},
      {"the log that the user may not read",
       {"NFNULL:"},
       75,
       "bwlogsum: error 75: path/file access error (program location L); BW.LOG: permission "
       "denied",
       [](Board& b) {
         const std::string cannot = as_nobody(b);
         fs::permissions(b.dir / "BW.LOG", fs::perms::owner_read | fs::perms::owner_write);
         return cannot;
       }},
  });
}

TEST(Hints, OfTheReportFile) {
  const std::string refused = "bwlogsum: error 75: path/file access error (program location L); ";
  run_table({
      {"no such directory",
       {"NFnodir/report.txt"},
       76,
       "bwlogsum: error 76: path not found (program location L); NODIR/REPORT.TXT: there is no "
       "directory NODIR"},
      {"it is BW.LOG", {"NFbw.log"}, 75, refused + "BW.LOG: it is the log"},
      {"it is an archive",
       {"NFbw130691.log"},
       75,
       refused + "BW130691.LOG: it is an archive of the log",
       [](Board& b) {
         b.dir.write("BW130691.LOG", "an older day");
         return std::string();
       },
       {"BW.LOG", "BW130691.LOG"}},
      {"it has an archive's name",
       {"NFold/bw010191.log"},
       75,
       refused + "OLD/BW010191.LOG (old/bw010191.log): it has the name of an archive of the log",
       [](Board& b) {
         fs::create_directory(b.dir / "old");
         b.dir.write("old/bw010191.log", "a day kept elsewhere");
         return std::string();
       },
       {"BW.LOG", "old"}},
      {"a link of another user",
       {"NFday.txt"},
       75,
       refused + "DAY.TXT (day.txt): it is reached through day.txt, a link of another user",
       [](Board& b) {
         if (::geteuid() != 0) return std::string("needs root to make a link of another user");
         const fs::path link = b.dir / "day.txt";
         fs::create_symlink("elsewhere.txt", link);
         if (::lchown(link.c_str(), kNobody, kNobody) != 0) return std::string("lchown failed");
         return std::string();
       },
       {"BW.LOG", "day.txt"}},
      {"a read-only file",
       {"NFday.txt"},
       75,
       refused + "DAY.TXT (day.txt): permission denied",
       [](Board& b) {
         b.dir.write("day.txt", "kept");
         fs::permissions(b.dir / "day.txt", fs::perms::owner_read | fs::perms::others_read);
         return as_nobody(b);
       },
       {"BW.LOG", "day.txt"}},
      {"a directory",
       {"NFadir"},
       75,
       refused + "ADIR (adir): is a directory",
       [](Board& b) {
         fs::create_directory(b.dir / "adir");
         return std::string();
       },
       {"BW.LOG", "adir"}},
      {"a file system mounted read-only",
       {},
       70,
       "bwlogsum: error 70: disk write-protected (program location L); RO/DAY.TXT (ro/DAY.TXT): "
       "read-only file system",
       [](Board& b) {
         if (::geteuid() != 0 || !have_command("unshare"))
           return std::string("needs root and unshare");
         // A probe: not every container lets a mount namespace be made.
         if (std::system("unshare -m true 2>/dev/null") != 0) {
           return std::string("no mount namespace");
         }
         fs::create_directory(b.dir / "ro");
         b.options.fake_time.clear();
         b.options.program = "unshare";
         b.options.arguments = {
             "-m", "sh", "-c",
             "mount -t tmpfs -o ro none ro && exec " + std::string(BWLOGSUM_EXE) + " NFRO/DAY.TXT"};
         return std::string();
       },
       {"BW.LOG", "ro"}},
      {"a full disk",
       {"NF/dev/full"},
       61,
       "bwlogsum: error 61: disk full (program location L); /DEV/FULL (/dev/full): no space left "
       "on device"},
      {"the file-size limit",
       {"NFday.txt"},
       61,
       "bwlogsum: error 61: disk full (program location L); DAY.TXT: file too large",
       [](Board& b) {
         b.options.file_size_limit = 1024;
         return std::string();
       },
       {"BW.LOG", "DAY.TXT"}},
  });
}

TEST(Hints, OfTheCommandLine) {
  const std::string bad_name = "bwlogsum: error 64: bad file name (program location L); ";
  run_table({
      {"a letter that is no output",
       {"NX"},
       64,
       bad_name + "the letter \"X\" is none of P, S, F and D (see bwlogsum --help)"},
      {"a file letter without a name",
       {"NF"},
       64,
       bad_name + "F names no report file: put the name right after it, as in Freport.txt"},
      {"serial settings that do not read",
       {"NFCOM1:9601"},
       64,
       bad_name + "the settings after COM1: do not read: \"9601\" is no speed (such as 2400 or "
                  "9600)"},
      {"the keyboard",
       {"NFKYBD:"},
       54,
       "bwlogsum: error 54: bad file mode (program location L); KYBD: is the keyboard, which "
       "takes no report"},
  });
}

TEST(Hints, OfThePrinterPorts) {
  const std::string time_out = "bwlogsum: error 24: device time-out (program location L); ";
  const std::string io_error = "bwlogsum: error 57: device I/O error (program location L); ";
  run_table({
      {"the default device is not there",
       {"NP"},
       24,
       time_out + "the printer LPT1: is /dev/lp0 (nothing is set in BWLOGSUM_LPT1): no such file "
                  "or directory",
       [](Board&) {
         if (std::getenv("BWLOGSUM_LPT1")) return std::string("BWLOGSUM_LPT1 is set here");
         if (fs::exists("/dev/lp0")) return std::string("this machine has /dev/lp0");
         return std::string();
       }},
      {"a capture file that is not there",
       {"NDLPT2:"},
       24,
       time_out + "the printer LPT2: is printed.txt (from BWLOGSUM_LPT2): no such file or "
                  "directory",
       [](Board& b) {
         b.print_through("BWLOGSUM_LPT2", "printed.txt");
         return std::string();
       }},
      {"a capture device that is full",
       {"NP"},
       27,
       "bwlogsum: error 27: out of paper (program location L); the printer LPT1: is /dev/full "
       "(from BWLOGSUM_LPT1): no space left on device",
       [](Board& b) {
         b.print_through("BWLOGSUM_LPT1", "/dev/full");
         return std::string();
       }},
      {"a capture file that is the log",
       {"NP"},
       75,
       "bwlogsum: error 75: path/file access error (program location L); the printer LPT1: is "
       "BW.LOG (from BWLOGSUM_LPT1): it is the log",
       [](Board& b) {
         b.print_through("BWLOGSUM_LPT1", "BW.LOG");
         return std::string();
       }},
      {"a print command's exit status",
       {"NP"},
       57,
       io_error + "the printer LPT1: is |cat >/dev/null; exit 3 (from BWLOGSUM_LPT1): it exited "
                  "with status 3",
       [](Board& b) {
         b.print_through("BWLOGSUM_LPT1", "|cat >/dev/null; exit 3");
         return std::string();
       }},
      {"a print command that a signal ends",
       {"NP"},
       57,
       io_error + "the printer LPT1: is |cat >/dev/null; kill -TERM $$ (from BWLOGSUM_LPT1): it "
                  "was ended by SIGTERM",
       [](Board& b) {
         b.print_through("BWLOGSUM_LPT1", "|cat >/dev/null; kill -TERM $$");
         return std::string();
       }},
      {"a print command that cannot be started",
       {},
       57,
       io_error + "the printer LPT1: is |cat >/dev/null (from BWLOGSUM_LPT1): it could not be "
                  "started: resource temporarily unavailable",
       [](Board& b) {
         // One process for the user, who is not root: the program itself.
         if (!have_command("prlimit")) return std::string("needs prlimit");
         const std::string cannot = as_nobody(b);
         b.options.program = "prlimit";
         b.options.arguments = {"--nproc=1", BWLOGSUM_EXE, "NP"};
         b.print_through("BWLOGSUM_LPT1", "|cat >/dev/null");
         return cannot;
       }},
      {"an empty print command",
       {"NP"},
       24,
       time_out + "the printer LPT1: is | (from BWLOGSUM_LPT1): it names no command",
       [](Board& b) {
         b.print_through("BWLOGSUM_LPT1", "|");
         return std::string();
       }},
  });
}

TEST(Hints, OfTheSerialPorts) {
  run_table({
      {"a port that is not fitted",
       {"NFCOM1:"},
       68,
       "bwlogsum: error 68: device unavailable (program location L); the serial port COM1: is "
       "@/ttyS9 (from BWLOGSUM_COM1): no such file or directory",
       [](Board& b) {
         b.print_through("BWLOGSUM_COM1", b.dir.at_dir("@/ttyS9"));
         return std::string();
       }},
      {"a line that nobody reads",
       {"NFCOM1:1200,O,7,2"},
       24,
       "bwlogsum: error 24: device time-out (program location L); the serial port COM1: is % "
       "(from BWLOGSUM_COM1)",
       serial_line_nobody_reads},
      {"a capture file at the file-size limit",
       {"NFCOM1:"},
       24,
       "bwlogsum: error 24: device time-out (program location L); the serial port COM1: is "
       "com1.txt (from BWLOGSUM_COM1): file too large",
       [](Board& b) {
         b.dir.write("com1.txt", "");
         b.options.file_size_limit = 1024;
         b.print_through("BWLOGSUM_COM1", "com1.txt");
         return std::string();
       },
       {"BW.LOG", "com1.txt"}},
      {"a capture file that is an archive",
       {"NFCOM2:"},
       75,
       "bwlogsum: error 75: path/file access error (program location L); the serial port COM2: is "
       "bw130691.log (from BWLOGSUM_COM2): it is an archive of the log",
       [](Board& b) {
         b.dir.write("bw130691.log", "an older day");
         b.print_through("BWLOGSUM_COM2", "bw130691.log");
         return std::string();
       },
       {"BW.LOG", "bw130691.log"}},
  });
}

}  // namespace
}  // namespace bw::testing
