// Real faults of the machine under runs of the built program: a full disk, a read-only file
// system, printers and serial ports that refuse, a log that is missing or unreadable, a rename
// that loses a race, and interrupts (those on big logs are in big_log_large_test.cpp). Every
// failing run ends with its one error line and exit status, keeps the log under its name and
// leaves a report that holds only what was written.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "process.h"
#include "pty_line.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "tmux.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

bool is_prefix(const std::string& part, const std::string& whole) {
  return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

// The read end of a FIFO that stands in for a printer: opened before the program, so that its
// open finds a reader.
class FifoPrinter {
 public:
  explicit FifoPrinter(const fs::path& path) : path_(path) {
    if (mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~FifoPrinter() { hang_up(); }
  // Reads what has come, waiting up to `timeout_ms` for at least `at_least` bytes in all.
  void read_until(std::size_t at_least, int timeout_ms = 20000) {
    wait_until(
        [&] {
          drain();
          return printed.size() >= at_least;
        },
        timeout_ms);
  }
  void drain() {
    char buffer[65536];
    for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      printed.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Reads exactly `count` bytes, as they come.
  void take(std::size_t count) {
    wait_until([&] {
      char byte;
      while (printed.size() < count && read(fd_, &byte, 1) == 1) printed += byte;
      return printed.size() == count;
    });
  }
  // Reads until the writer has closed its end (after it opened it).
  void read_to_end(int timeout_ms = 20000) {
    wait_until(
        [&] {
          char buffer[65536];
          const ssize_t n = read(fd_, buffer, sizeof buffer);
          if (n > 0) printed.append(buffer, static_cast<std::size_t>(n));
          return n == 0;
        },
        timeout_ms);
  }
  // Holds the writer once `bytes` wait unread.
  void hold_at_most(int bytes) { fcntl(fd_, F_SETPIPE_SZ, bytes); }
  // Waits until bytes wait in the pipe, without taking any.
  bool wait_for_bytes(int timeout_ms = 20000) {
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, timeout_ms) == 1;
  }
  void hang_up() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::string printed;

 private:
  fs::path path_;
  int fd_ = -1;
};

// A run and what it starts with: the sample log as BW.LOG in a scratch directory, and the day
// after the log's under a fixed clock where there is one (the real clock otherwise); the far
// sides of its ports, which the test holds.
struct Scene {
  Scene() {
    start_with(kSampleLog);
    if (!fake_clock_library().empty()) options.fake_time = kRunDay;
  }
  ScratchDir dir;
  RunOptions options;
  std::unique_ptr<FifoPrinter> printer;
  std::unique_ptr<PtyLine> line;
  std::string received;  // what a port's far side received
  std::string log;       // the log the run starts with

  // The run starts with `log` instead.
  void start_with(std::string bytes) {
    log = std::move(bytes);
    dir.write("BW.LOG", log);
  }
  ProgramRun run(const std::vector<std::string>& arguments) {
    options.arguments = arguments;
    return run_program(dir.path(), options);
  }
};

// LPT1 on a FIFO that the test reads; `held` bytes unread hold the program, 0 for as many as a
// pipe holds by default.
void printer_on_a_fifo(Scene& s, int held = 0) {
  s.printer = std::make_unique<FifoPrinter>(s.dir / "lp");
  if (held > 0) s.printer->hold_at_most(held);
  s.options.environment["BWLOGSUM_LPT1"] = (s.dir / "lp").string();
}

// COM1 on a pseudo-terminal whose far side reads what comes while the program runs, or reads
// nothing, so that the line fills up.
std::string serial_line_on_a_pty(Scene& s, bool far_side_reads) {
  auto line = std::make_unique<PtyLine>();
  if (!line->opened()) return "no pty";
  s.options.environment["BWLOGSUM_COM1"] = line->name();
  const int master = line->far_side();
  s.line = std::move(line);
  if (!far_side_reads) return "";
  s.options.while_running = [&s, master](int) {
    fcntl(master, F_SETFL, O_NONBLOCK);
    wait_until([&] {
      char buffer[4096];
      for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
        s.received.append(buffer, static_cast<std::size_t>(n));
      }
      return s.received.size() >= kSampleReport.size();
    });
  };
  return "";
}

// What every failed run shows: its error line last in the transcript and the same failure on
// standard error, no farewell, the log under its name with its bytes, and no archive.
void expect_failed(const Scene& s, const ProgramRun& result, int error) {
  expect_failed_run(result, error);
  EXPECT_EQ(result.output.find("BW-Logsum down at"), std::string::npos);
  if (fs::is_regular_file(s.dir / "BW.LOG")) {
    EXPECT_EQ(s.dir.read("BW.LOG"), s.log);
  }
  for (const auto& name : s.dir.names()) EXPECT_NE(name.rfind("BW1", 0), 0u) << name;
}

// The run's error follows the rename's progress line.
void expect_error_at_the_rename(const ProgramRun& result, int error) {
  EXPECT_NE(result.output.find("Renaming log file...\nError " + std::to_string(error) + " "),
            std::string::npos)
      << result.output;
}

// The run as the user nobody, the directory's and the log's permissions set first; a reason
// when this machine cannot make it.
struct Permissions {
  fs::perms directory;
  fs::perms log;
};
std::string as_nobody(Scene& s, const Permissions& permissions) {
  if (const std::string cannot = cannot_run_as_nobody(); !cannot.empty()) return cannot;
  fs::permissions(s.dir.path(), permissions.directory);
  fs::permissions(s.dir / "BW.LOG", permissions.log);
  s.options.as_nobody = true;
  return "";
}

// A log that only its owner may read and write; one that every user may read.
constexpr fs::perms kOwnersLog = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kReadableLog = kOwnersLog | fs::perms::group_read | fs::perms::others_read;
// Directories that other users may search and read but not write, and write but not read.
constexpr fs::perms kOthersSearch = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
constexpr fs::perms kOthersWriteNotRead = fs::perms::owner_all | fs::perms::group_write |
                                          fs::perms::group_exec | fs::perms::others_write |
                                          fs::perms::others_exec;

const std::string kOlderDay = "yesterday's log";

// A fault that the run's start makes, and what the failed run leaves. Whatever a row makes
// before the run is left as it was: a directory empty, a file with its bytes.
struct FaultRun {
  std::string name;
  std::vector<std::string> arguments;
  int error;  // the error line's number and the exit status
  // Added to the environment; "@" stands for the scratch directory.
  std::map<std::string, std::string> environment;
  // Made before the run: "name/" a directory, any other name a file that holds kOlderDay.
  std::vector<std::string> made;
  bool log_present = true;                      // the run starts with the sample log
  std::optional<Permissions> as_nobody;         // the run as the user nobody
  int open_files = 0;                           // the descriptors the program may have, 0 for any
  std::vector<std::string> names = {"BW.LOG"};  // the scratch directory's after the run
  std::string hint;                             // the end of the error line on standard error
  // The whole of standard error, where the row checks it: "L" stands for the program location,
  // "@" for the scratch directory.
  std::string errors;
  bool at_the_rename = false;  // the error follows the rename's progress line
  bool report_whole = false;   // R.TXT holds the whole report, written first
};

// Sets the row's fault up; a reason when this machine cannot make it.
std::string set_up(Scene& s, const FaultRun& row) {
  if (!row.log_present) fs::remove(s.dir / "BW.LOG");
  for (const auto& [variable, value] : row.environment) {
    s.options.environment[variable] = s.dir.at_dir(value);
  }
  for (const std::string& name : row.made) {
    if (name.ends_with('/')) {
      fs::create_directory(s.dir / name);
    } else {
      s.dir.write(name, kOlderDay);
    }
  }
  if (row.open_files > 0) {
    if (sanitized()) return "the sanitizers' runtime needs more descriptors";
    s.options.open_files_limit = row.open_files;
  }
  return row.as_nobody ? as_nobody(s, *row.as_nobody) : "";
}

void run_table(const std::vector<FaultRun>& table) {
  for (const FaultRun& row : table) {
    SCOPED_TRACE(row.name);
    Scene s;
    const std::string cannot = set_up(s, row);
    if (!cannot.empty()) {
      std::printf("[ skipped  ] %s: %s\n", row.name.c_str(), cannot.c_str());
      continue;
    }
    const ProgramRun result = s.run(row.arguments);
    expect_failed(s, result, row.error);
    EXPECT_EQ(s.dir.names(), row.names);
    for (const std::string& name : row.made) {
      if (name.ends_with('/')) {
        EXPECT_TRUE(fs::is_directory(s.dir / name) && fs::is_empty(s.dir / name)) << name;
      } else {
        EXPECT_EQ(s.dir.read(name), kOlderDay) << name;
      }
    }
    if (!row.hint.empty()) {
      EXPECT_TRUE(result.errors.ends_with("; " + s.dir.at_dir(row.hint) + "\n")) << result.errors;
    }
    if (!row.errors.empty()) expect_error_line(result, s.dir, row.errors);
    if (row.at_the_rename) expect_error_at_the_rename(result, row.error);
    if (row.report_whole) {
      EXPECT_EQ(s.dir.read("R.TXT"), kSampleReport);
    }
  }
}

TEST(FaultRuns, ReportFiles) {
  run_table({
      {.name = "report on a full disk",
       .arguments = {"NF/dev/full"},
       .error = 61,
       .errors = "bwlogsum: error 61: disk full (program location L); /DEV/FULL (/dev/full): no "
                 "space left on device"},
      {.name = "report names an existing directory",
       .arguments = {"NFadir"},
       .error = 75,
       .made = {"adir/"},
       .names = {"BW.LOG", "adir"},
       .errors = "bwlogsum: error 75: path/file access error (program location L); ADIR (adir): is "
                 "a directory"},
      {.name = "report in a missing directory", .arguments = {"NFnone/r.txt"}, .error = 76},
  });
}

TEST(FaultRuns, AReportOnAFileSystemMountedReadOnlyIs70AndLeavesItEmpty) {
  Scene s;
  if (const std::string cannot = report_on_a_read_only_mount(s.dir, s.options); !cannot.empty()) {
    GTEST_SKIP() << cannot;
  }
  const ProgramRun result = run_program(s.dir.path(), s.options);
  expect_failed(s, result, 70);
  expect_error_line(result, s.dir,
                    "bwlogsum: error 70: disk write-protected (program location L); RO/DAY.TXT "
                    "(ro/DAY.TXT): read-only file system");
  EXPECT_EQ(s.dir.names(), (std::vector<std::string>{"BW.LOG", "ro"}));
  EXPECT_TRUE(fs::is_empty(s.dir / "ro"));
}

TEST(FaultRuns, Printers) {
  run_table({
      // The line names the device tried, the variable that set it, and why it failed.
      {.name = "printer device that does not exist",
       .arguments = {"NP"},
       .error = 24,
       .environment = {{"BWLOGSUM_LPT1", "@/none/lp0"}},
       .hint = "the printer LPT1: is @/none/lp0 (from BWLOGSUM_LPT1): no such file or directory"},
      {.name = "printer out of paper",
       .arguments = {"NP"},
       .error = 27,
       .environment = {{"BWLOGSUM_LPT1", "/dev/full"}},
       .errors = "bwlogsum: error 27: out of paper (program location L); the printer LPT1: is "
                 "/dev/full (from BWLOGSUM_LPT1): no space left on device"},
  });
}

TEST(FaultRuns, APrinterThatGoesAwayAfter100BytesIs57WithThoseBytesPrinted) {
  Scene s;
  s.start_with(many_calls(200));  // a report larger than the pipe holds
  printer_on_a_fifo(s, 4096);
  s.options.while_running = [&s](int) {
    s.printer->take(100);
    s.printer->hang_up();  // the far side goes away: the next byte meets EPIPE
  };
  expect_failed(s, s.run({"NP"}), 57);
  const auto clean = reference_run(s.log, "NFR.TXT", s.options.fake_time);
  ASSERT_EQ(clean.run.exit_status, 0);
  EXPECT_EQ(s.printer->printed, clean.report.substr(0, 100));
}

TEST(FaultRuns, APrinterThatStopsTakingBytesIs24WithTheReportsBeginningPrinted) {
  Scene s;
  s.start_with(many_calls(3000));  // a report far larger than the pipe holds
  printer_on_a_fifo(s);
  s.options.port_time_out_ms = kShortPortTimeOutMs;
  expect_failed(s, s.run({"NP"}), 24);
  // What the pipe took is what was printed, and it is the report's beginning.
  s.printer->drain();
  EXPECT_GT(s.printer->printed.size(), 4000u);
  const auto clean = reference_run(s.log, "NFR.TXT", s.options.fake_time);
  ASSERT_EQ(clean.run.exit_status, 0);
  EXPECT_LT(s.printer->printed.size(), clean.report.size());
  EXPECT_TRUE(is_prefix(s.printer->printed, clean.report));
}

TEST(FaultRuns, SerialPorts) {
  run_table({
      {.name = "serial port that is not fitted",
       .arguments = {"NFCOM1:"},
       .error = 68,
       .environment = {{"BWLOGSUM_COM1", "@/ttyS9"}},
       .errors = "bwlogsum: error 68: device unavailable (program location L); the serial port "
                 "COM1: is @/ttyS9 (from BWLOGSUM_COM1): no such file or directory"},
      {.name = "serial settings that do not read", .arguments = {"NFCOM1:9601,N,8,1"}, .error = 64},
  });
}

// A FIFO without a reader is a line whose far side never answers: the program, which opens it
// write-only, does not take its own report back.
TEST(FaultRuns, ASerialPortOnAFifoThatNobodyReadsIs24AfterTheTimeOut) {
  Scene s;
  ASSERT_EQ(mkfifo((s.dir / "com1.fifo").c_str(), 0600), 0);
  s.options.environment["BWLOGSUM_COM1"] = (s.dir / "com1.fifo").string();
  s.options.port_time_out_ms = kShortPortTimeOutMs;
  const ProgramRun result = s.run({"FCOM1:"});
  expect_failed(s, result, 24);
  expect_error_line(result, s.dir,
                    "bwlogsum: error 24: device time-out (program location L); the serial port "
                    "COM1: is @/com1.fifo (from BWLOGSUM_COM1): it is a named pipe that nobody "
                    "reads");
  EXPECT_EQ(s.dir.names(), (std::vector<std::string>{"BW.LOG", "com1.fifo"}));
}

TEST(FaultRuns, ASerialLineOnAPseudoTerminalTakesTheReportAndGetsItsSettingsBack) {
  // The report compared is of the fixed day.
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  Scene s;
  if (const std::string cannot = serial_line_on_a_pty(s, true); !cannot.empty()) {
    GTEST_SKIP() << cannot;
  }
  const ProgramRun result = s.run({"NFCOM1:2400,E,7,1"});
  EXPECT_EQ(result.signal, 0) << result.errors;
  EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
  EXPECT_EQ(s.received, kSampleReport);
  s.line->expect_settings_as_found();
}

TEST(FaultRuns, ASerialLineThatNobodyReadsIs24AndGetsItsSettingsBack) {
  Scene s;
  s.start_with(many_calls(3000));  // a report far larger than the line holds
  s.options.port_time_out_ms = kShortPortTimeOutMs;
  if (const std::string cannot = serial_line_on_a_pty(s, false); !cannot.empty()) {
    GTEST_SKIP() << cannot;
  }
  const ProgramRun result = s.run({"NFCOM1:1200,O,7,2"});
  expect_failed(s, result, 24);
  expect_error_line(result, s.dir,
                    "bwlogsum: error 24: device time-out (program location L); the serial port "
                    "COM1: is " +
                        s.line->name() + " (from BWLOGSUM_COM1)");
  EXPECT_EQ(s.dir.names(), std::vector<std::string>{"BW.LOG"});
  s.line->expect_settings_as_found();
}

TEST(FaultRuns, Logs) {
  run_table({
      {.name = "log missing",
       .arguments = {"NFR.TXT"},
       .error = 53,
       .log_present = false,
       .names = {}},
      {.name = "a directory named BW.LOG",
       .arguments = {"NFR.TXT"},
       .error = 75,
       .made = {"BW.LOG/"},
       .log_present = false},
      {.name = "log unreadable for the user who runs the program",
       .arguments = {"NFNULL:"},
       .error = 75,
       .as_nobody = Permissions{fs::perms::all, kOwnersLog},
       .errors = "bwlogsum: error 75: path/file access error (program location L); BW.LOG: "
                 "permission denied"},
  });
}

// A log that is no regular file is refused at its open, before anything waits on it or reads
// it: a FIFO that nobody writes, a device that never ends, a socket.
TEST(FaultRuns, ALogThatIsNoFileIs75AtOnce) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::string kind;
  } cases[] = {
      {"a FIFO that nobody writes", [](const fs::path& at) { mkfifo(at.c_str(), 0600); }, "a FIFO"},
      {"a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "a device"},
      {"a socket",
       [](const fs::path& at) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         at.string().copy(address.sun_path, sizeof address.sun_path - 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         close(fd);
       },
       "a socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    fs::remove(s.dir / "BW.LOG");
    c.make(s.dir / "BW.LOG");
    s.options.timeout_seconds = 10;
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun result = s.run({"FR.TXT"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    expect_failed(s, result, 75);
    expect_error_line(result, s.dir,
                      "bwlogsum: error 75: path/file access error (program location L); BW.LOG "
                      "is " +
                          c.kind + ", not a file");
    EXPECT_EQ(s.dir.names(), std::vector<std::string>{"BW.LOG"});
  }
}

// A report file that is a FIFO gets the report once something opens it for reading within the
// ports' time-out; with nothing, the run ends with 24 once the time-out has passed.
TEST(FaultRuns, AReportFileThatIsAFifoWaitsForAReaderNoLongerThanTheTimeOut) {
  for (const bool reader_comes : {true, false}) {
    SCOPED_TRACE(reader_comes ? "a reader comes" : "no reader comes");
    Scene s;
    ASSERT_EQ(mkfifo((s.dir / "r.fifo").c_str(), 0600), 0);
    s.options.port_time_out_ms = reader_comes ? 5000 : kShortPortTimeOutMs;
    std::string received;
    if (reader_comes) {
      s.options.while_running = [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = open((s.dir / "r.fifo").c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) {
          received.append(buffer, static_cast<std::size_t>(n));
        }
        if (fd >= 0) close(fd);
      };
    }
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun result = s.run({"NFr.fifo"});
    const auto took = std::chrono::steady_clock::now() - started;
    if (reader_comes) {
      EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
      EXPECT_EQ(received, reference_run(s.log, "NFR.TXT", s.options.fake_time).report);
      continue;
    }
    expect_failed(s, result, 24);
    expect_error_line(result, s.dir,
                      "bwlogsum: error 24: device time-out (program location L); R.FIFO (r.fifo): "
                      "it is a FIFO that nothing opened for reading within 0.2 s");
    EXPECT_GE(took, std::chrono::milliseconds(kShortPortTimeOutMs));
    EXPECT_LT(took, std::chrono::seconds(4));
  }
}

// What the rename's number tells, and the look-ups the rename rests on: they fail, never take a
// name for missing, when the directory cannot be read.
TEST(FaultRuns, RenamesRefusedOrLookedUpInVain) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  run_table({
      {.name = "archive exists in another letter case",
       .arguments = {"FR.TXT"},
       .error = 58,
       .made = {"bw140691.log"},
       .names = {"BW.LOG", "R.TXT", "bw140691.log"},
       .at_the_rename = true,
       .report_whole = true},
      {.name = "a directory the user may not write to",
       .arguments = {"FNULL:"},
       .error = 75,
       .as_nobody = Permissions{kOthersSearch, kReadableLog},
       .at_the_rename = true},
      {.name = "a sticky directory and a log of another user",
       .arguments = {"FNULL:"},
       .error = 75,
       .as_nobody = Permissions{fs::perms::all | fs::perms::sticky_bit, kReadableLog},
       .at_the_rename = true},
      {.name = "a directory the user may write to but not read",
       .arguments = {"FNULL:"},
       .error = 75,
       .made = {"bw140691.log"},
       .as_nobody = Permissions{kOthersWriteNotRead, kReadableLog},
       .names = {"BW.LOG", "bw140691.log"},
       .at_the_rename = true},
      // One descriptor beyond the standard ones and the directory's lock.
      {.name = "five descriptors and the archive in lower case",
       .arguments = {"FR.TXT"},
       .error = 58,
       .made = {"bw140691.log"},
       .open_files = 5,
       .names = {"BW.LOG", "R.TXT", "bw140691.log"},
       .at_the_rename = true,
       .report_whole = true},
  });
}

TEST(FaultRuns, ALogRemovedWhileTheReportPrintsIs53AtTheRenameAfterTheWholeReport) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  Scene s;
  // A report larger than the pipe holds: the program waits on the printer while the log goes.
  s.start_with(many_calls(200));
  printer_on_a_fifo(s, 4096);
  s.options.while_running = [&s](int) {
    if (s.printer->wait_for_bytes()) fs::remove(s.dir / "BW.LOG");
    s.printer->read_to_end();
  };
  const ProgramRun result = s.run({"P"});
  expect_failed(s, result, 53);
  expect_error_at_the_rename(result, 53);
  const auto clean = reference_run(s.log, "NFR.TXT", s.options.fake_time);
  ASSERT_EQ(clean.run.exit_status, 0);
  EXPECT_GT(clean.report.size(), 8192u);
  EXPECT_EQ(s.printer->printed, clean.report);
  EXPECT_EQ(s.dir.names(), std::vector<std::string>{"lp"});
}

TEST(FaultRuns, NoDescriptorFreeWhenTheArchiveIsLookedUpIs67) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  if (sanitized()) GTEST_SKIP() << "the sanitizers' runtime needs descriptors to end";
  Scene s;
  s.dir.write("bw140691.log", kOlderDay);
  s.start_with(many_calls(200));  // more report than the pipe holds
  printer_on_a_fifo(s, 4096);
  s.options.while_running = [&s](int pid) {
    // The program waits on the printer: from now on it may have descriptors 0-2 only.
    if (s.printer->wait_for_bytes()) {
      const rlimit none{3, 3};
      EXPECT_EQ(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);
    }
    s.printer->read_to_end();
  };
  const ProgramRun result = s.run({"P"});
  expect_failed(s, result, 67);
  expect_error_at_the_rename(result, 67);
  EXPECT_EQ(s.dir.read("bw140691.log"), kOlderDay);
  EXPECT_EQ(s.dir.names(), (std::vector<std::string>{"BW.LOG", "bw140691.log", "lp"}));
}

const std::string kHeldElsewhere = "another run of bwlogsum is working in this directory";
const std::string kArchivedAlready =
    "BW.LOG is missing from the current directory, @; BW140691.LOG, the archive of the day to "
    "summarise, is "
    "there: the log was archived already";

// However two runs started together meet, one archives the log: the other finds the directory
// held, or, started once the first was done, the log archived already, and says so.
TEST(FaultRuns, TwoRunsRaceToArchiveTheSameLog) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    RunOptions options{{"FNULL:"}, {}, kRunDay};
    ProgramRun first, second;
    std::thread other([&] { second = run_program(dir.path(), options); });
    first = run_program(dir.path(), options);
    other.join();
    std::vector<int> statuses = {first.exit_status, second.exit_status};
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses[0], 0) << "exactly one wins";
    EXPECT_TRUE(statuses[1] == 51 || statuses[1] == 53) << statuses[1];
    const ProgramRun& loser = first.exit_status == 0 ? second : first;
    const auto told = final_error(loser.output);
    EXPECT_TRUE(told && told->first == statuses[1]) << loser.output;
    EXPECT_TRUE(loser.errors.ends_with(
        "; " + (statuses[1] == 51 ? kHeldElsewhere : dir.at_dir(kArchivedAlready)) + "\n"))
        << loser.errors;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW140691.LOG"});
    EXPECT_EQ(dir.read("BW140691.LOG"), kSampleLog);
  }
}

// A run that archives holds the directory from its start to its end: a second one that would
// archive too ends at once with 51, before its banner, having printed and renamed nothing. One
// with N renames nothing and goes its way. The first waits on its printer meanwhile.
TEST(FaultRuns, ASecondRunWhileOneArchivesEndsAtOnceUnlessItKeepsTheLog) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* what;
    std::string argument;
    int error;
    std::vector<std::string> names;  // of the directory once the second run is over
  } cases[] = {
      {"a second run that would archive", "FR.TXT", 51, {"BW.LOG", "lp"}},
      {"a second run with N", "NFR.TXT", 0, {"BW.LOG", "R.TXT", "lp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.start_with(many_calls(200));  // a report larger than the pipe holds
    printer_on_a_fifo(s, 4096);
    ProgramRun second;
    bool waited = false;
    s.options.while_running = [&](int) {
      // The first run has the directory, and waits with its report in the pipe.
      waited = s.printer->wait_for_bytes();
      RunOptions options{{c.argument}, {}, s.options.fake_time};
      second = run_program(s.dir.path(), options);
      EXPECT_EQ(s.dir.names(), c.names);
      s.printer->read_to_end();
    };
    const ProgramRun first = s.run({"P"});
    ASSERT_TRUE(waited) << "the first run printed nothing";
    EXPECT_EQ(first.exit_status, 0) << first.output << first.errors;
    EXPECT_EQ(second.exit_status, c.error) << second.output << second.errors;
    if (c.error != 0) {
      expect_failed_run(second, c.error, "internal error", "; " + kHeldElsewhere);
      EXPECT_EQ(second.output.find("Brindlewharf"), std::string::npos) << second.output;
    } else {
      EXPECT_EQ(s.dir.read("R.TXT"), s.printer->printed);
    }
    EXPECT_EQ(s.dir.read("BW140691.LOG"), s.log);
    EXPECT_FALSE(fs::exists(s.dir / "BW.LOG"));
  }
}

TEST(FaultRuns, InterruptedDuringTheScanAndTheReport) {
  const std::string log = many_calls(100000);
  const auto clean = reference_run(log, "NFR.TXT", "");
  ASSERT_EQ(clean.run.exit_status, 0);
  const std::string& full_report = clean.report;

  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    {
      ScratchDir dir;
      dir.write("BW.LOG", log);
      RunOptions options{{"FR.TXT"}};
      bool sent = false;
      options.while_running = [&](int pid) {
        if (wait_until([&] { return has_open(pid, "/BW.LOG"); }, 10000)) {
          sent = kill(pid, signal_number) == 0;
        }
      };
      const ProgramRun result = run_program(dir.path(), options);
      EXPECT_TRUE(sent) << "the scan ended before the signal";
      EXPECT_EQ(result.signal, signal_number) << result.output << result.errors;
      EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
      EXPECT_EQ(dir.read("BW.LOG"), log);
    }
    {
      ScratchDir dir;
      dir.write("BW.LOG", log);
      RunOptions options{{"FR.TXT"}};
      bool sent = false;
      options.while_running = [&](int pid) {
        const bool writing = wait_until(
            [&] {
              std::error_code ignored;
              return fs::file_size(dir / "R.TXT", ignored) > 0 && ignored.value() == 0;
            },
            10000);
        if (writing) sent = kill(pid, signal_number) == 0;
      };
      const ProgramRun result = run_program(dir.path(), options);
      if (!sent) {
        ADD_FAILURE() << "the report was not written in time";
        continue;
      }
      if (result.signal == 0) continue;  // the report was done before the signal came
      EXPECT_EQ(result.signal, signal_number) << result.output << result.errors;
      EXPECT_EQ(dir.read("BW.LOG"), log);
      const std::string report = dir.read("R.TXT");
      EXPECT_FALSE(report.empty());
      EXPECT_TRUE(is_prefix(report, full_report));
    }
  }
}

// A signal sent at a pause is in stopped_run_test.cpp's table; here Ctrl-C typed.
TEST(FaultRuns, InterruptedAtASectionPauseOnATerminal) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  dir.write("BW.LOG", kSampleLog);
  // The shell keeps going after the interrupt, so the terminal's modes can be read again.
  const std::string script = "stty -g > before; trap : INT; " + std::string(BWLOGSUM_EXE) +
                             " S; echo $? > status; stty -g > after";
  TmuxSession terminal(script, dir.path());
  ASSERT_TRUE(terminal.wait_for("Press any key to continue")) << terminal.capture();
  terminal.send_keys({"C-c"});
  ASSERT_TRUE(wait_until([&] { return !dir.read("after").empty(); }, 10000)) << terminal.capture();
  EXPECT_EQ(dir.read("status"), std::to_string(128 + SIGINT) + "\n");
  EXPECT_EQ(dir.read("after"), dir.read("before")) << "the terminal's modes are put back";
  EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
  // The screen keeps what was shown.
  EXPECT_NE(terminal.capture().find("Press any key to continue"), std::string::npos);
}

TEST(FaultRuns, NamesThatHoldTerminalControlsLeaveTheTerminalAlone) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  dir.write("BW.LOG",
            "> Jun 14 09:12:00 Nd1  \x1b[2J\x1b[31mRed\x1b]0;owned\x07\x1b[?1049h on-line at 2400 "
            "baud\r\n"
            "> Jun 14 09:13:00 Nd1  User off-line\r\n"
            "> Jun 14 09:14:00 Nd1  Form\x0c\x0b\x1c\x1d\x1e\x1f\tFeed on-line at 0 baud\r\n");
  const std::string script = "stty -g > before; " + std::string(BWLOGSUM_EXE) +
                             " NFR.TXT; echo $? > status; stty -g > after";
  TmuxSession terminal(script, dir.path());
  ASSERT_TRUE(wait_until([&] { return !dir.read("after").empty(); }, 20000)) << terminal.capture();
  EXPECT_EQ(dir.read("status"), "0\n");
  EXPECT_EQ(dir.read("after"), dir.read("before"));
  // The escapes were shown as characters, never obeyed: no red, and the farewell in yellow.
  const auto screen = decode_capture(terminal.capture(true));
  bool farewell = false;
  for (const auto& row : screen) {
    std::string text;
    for (const auto& cell : row) {
      text += cell.glyph;
      EXPECT_NE(cell.foreground, 4) << "a colour set by the log";
    }
    if (text.find("BW-Logsum down at") != std::string::npos) {
      farewell = true;
      EXPECT_EQ(row[0].foreground, 14);
    }
  }
  EXPECT_TRUE(farewell) << terminal.capture();
  // The report keeps the bytes as the log gave them.
  EXPECT_NE(dir.read("R.TXT").find("\x1b[2J\x1b[31mRed"), std::string::npos);
}

}  // namespace
}  // namespace bw::testing
