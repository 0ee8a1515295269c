// How a run of the built program ends when it does not end by itself: a signal, a limit of the
// machine, a print command that does not take the report. Whatever ends it, the terminal is
// given back as found, the log keeps its name unless it was archived, no partial report is
// handed to a print command as a whole one, and a run without a terminal says what happened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "process.h"
#include "pty_line.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "texts.h"
#include "tmux.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string signal_text(int signal_number) {
  return signal_number >= SIGRTMIN ? "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN)
                                   : std::to_string(signal_number);
}

// The program runs in tmux at a section pause, started by a script that writes its pid first:
// the shell around it writes the terminal's settings before and after, and its exit status.
class RunOnATerminal {
 public:
  explicit RunOnATerminal(const std::string& arguments) {
    dir.write("BW.LOG", kSampleLog);
    // No core file: SIGQUIT, SIGTRAP and SIGSYS would leave one in the directory.
    dir.write("run.sh",
              "ulimit -c 0; echo $$ > pid; exec " + program_on_run_day(arguments) + " 2> errors\n");
    terminal = std::make_unique<TmuxSession>(
        "stty -a > before; sh run.sh; echo $? > status; stty -a > after", dir.path());
  }
  int pid() const { return std::stoi(dir.read("pid")); }
  bool ended() {
    return wait_until([&] { return !dir.read("after").empty(); }, 10000);
  }
  ScratchDir dir;
  std::unique_ptr<TmuxSession> terminal;
};

class SignalledOnATerminal : public OnATerminalAtTheRunDay {};

TEST_F(SignalledOnATerminal, EveryDeadlySignalGivesTheTerminalBackAndEndsTheRunByItself) {
  // Not SIGHUP: that ends the keyboard on a terminal, and the run goes on (citizen_run_test.cpp).
  const int signals[] = {SIGINT,  SIGTERM,   SIGQUIT,  SIGUSR1,      SIGUSR2, SIGALRM,
                         SIGXCPU, SIGVTALRM, SIGPROF,  SIGSYS,       SIGTRAP, SIGIO,
                         SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (const int signal_number : signals) {
    SCOPED_TRACE("signal " + signal_text(signal_number));
    RunOnATerminal run("S");
    if (!run.terminal->wait_for(kPause)) {
      ADD_FAILURE() << "no pause:\n" << run.terminal->capture();
      continue;
    }
    EXPECT_EQ(modes(*run.terminal), kDrawn);
    if (kill(run.pid(), signal_number) != 0) {
      ADD_FAILURE() << "the signal could not be sent";
      continue;
    }
    if (!run.ended()) {
      ADD_FAILURE() << "the run did not end:\n" << run.terminal->capture();
      continue;
    }
    EXPECT_EQ(run.dir.read("status"), std::to_string(128 + signal_number) + "\n");
    EXPECT_EQ(run.dir.read("after"), run.dir.read("before")) << "stty -a";
    EXPECT_EQ(modes(*run.terminal), kGivenBack);
    // The screen keeps what was shown; standard error has nothing to add on a terminal.
    EXPECT_NE(run.terminal->capture().find(kPause), std::string::npos);
    EXPECT_EQ(run.dir.read("errors"), "");
    EXPECT_EQ(run.dir.read("BW.LOG"), kSampleLog);
    EXPECT_EQ(run.dir.names(), (std::vector<std::string>{"BW.LOG", "after", "before", "errors",
                                                         "pid", "run.sh", "status"}));
  }
}

// The signals of the process are blocked (masks are read from /proc/PID/task/TID/status) on the
// drawing thread, from its start, but for its own faults: blocked, a fault would end the process
// without giving the terminal back.
TEST_F(SignalledOnATerminal, TheDrawingThreadLeavesSignalsToTheProgramButItsOwnFaults) {
  RunOnATerminal run("NS");
  ASSERT_TRUE(run.terminal->wait_for(kPause)) << run.terminal->capture();
  const int pid = run.pid();
  const auto blocked = [](const fs::path& task) {
    std::ifstream status(task / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    return ~0ULL;
  };
  const auto bit = [](int signal_number) { return 1ULL << (signal_number - 1); };
  int drawing_threads = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const unsigned long long mask = blocked(task.path());
    if (task.path().filename() == std::to_string(pid)) {
      EXPECT_EQ(mask & (bit(SIGTERM) | bit(SIGINT) | bit(SIGUSR1)), 0u) << "the program's thread";
      continue;
    }
    ++drawing_threads;
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGWINCH, SIGTSTP, SIGCONT, SIGRTMIN}) {
      EXPECT_NE(mask & bit(s), 0u) << "signal " << s << " reaches the drawing thread";
    }
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
      EXPECT_EQ(mask & bit(s), 0u) << "fault " << s << " blocked on the drawing thread";
    }
  }
  EXPECT_EQ(drawing_threads, 1);
  for (int pause = 1; pause <= 4; ++pause) run.terminal->send_keys({"x"});
  ASSERT_TRUE(run.ended()) << run.terminal->capture();
  EXPECT_EQ(run.dir.read("status"), "0\n");
}

// What a print command says is kept off the drawn screen, and told once the screen is given
// back, with no temporary directory to be had too.
TEST_F(SignalledOnATerminal, APrintCommandSaysItsWordsAfterTheScreen) {
  for (const std::string temporary : {"", "TMPDIR=/nonexistent "}) {
    SCOPED_TRACE(temporary);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    const std::string says = "echo request id is office-13 \\(0 file\\(s\\)\\)";
    TmuxSession terminal(
        temporary + "BWLOGSUM_LPT1='|cat >/dev/null; " + says + "' " + program_on_run_day("NP"),
        dir.path());
    ASSERT_EQ(terminal.wait_exit(), 0) << terminal.capture();
    const auto rows = terminal.rows();
    const auto farewell = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
      return row.find("We hope you've registered") != std::string::npos;
    });
    ASSERT_NE(farewell, rows.end()) << terminal.capture();
    // The farewell fills its row and is followed by an empty one: then the command's words.
    ASSERT_LT(farewell + 2, rows.end());
    EXPECT_EQ(*(farewell + 1), "");
    EXPECT_EQ(*(farewell + 2), "request id is office-13 (0 file(s))") << terminal.capture();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const std::string& row) {
                              return row.find("request id") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
  }
}

// A terminal that takes nothing (its reader has stopped, its output is held): the program's
// writes to it wait, yet a signal still ends the run at once and puts the terminal's settings
// back; the bytes that would have drawn the rest are dropped.
TEST(StalledTerminal, ASignalEndsTheRunThoughTheTerminalTakesNothing) {
  ScratchDir dir;
  dir.write("BW.LOG", kSampleLog);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The terminal's output is full before the program starts: nothing reads it.
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    const std::string dots(1024, '.');
    for (std::size_t size = dots.size(); size > 0; size /= 2) {
      while (write(STDOUT_FILENO, dots.data(), size) > 0) {
      }
    }
    fcntl(STDOUT_FILENO, F_SETFL, flags);
    if (chdir(dir.path().c_str()) == 0) execl(BWLOGSUM_EXE, "bwlogsum", "NS", nullptr);
    _exit(127);
  }
  termios found{};
  ASSERT_EQ(tcgetattr(master, &found), 0);
  ASSERT_NE(found.c_lflag & ICANON, 0u) << "the program took the terminal before the test looked";
  // Taken over, and one of its threads waits in a write (/proc/PID/task/TID/syscall).
  const auto waits_in_a_write = [&] {
    termios now{};
    if (tcgetattr(master, &now) != 0 || (now.c_lflag & ICANON) != 0) return false;
    std::error_code ignored;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
      std::ifstream call(task.path() / "syscall");
      std::string number;
      if (call >> number && number == std::to_string(SYS_write)) return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until(waits_in_a_write, 10000));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the run waited for the terminal";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  termios now{};
  ASSERT_EQ(tcgetattr(master, &now), 0);
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  close(master);
  EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
}

// ---------------------------------------------------------------------------------------------
// Without a terminal: standard output and standard error are the test's pipes, unless a test
// makes them something else.

// A run and what it starts with: the sample log as BW.LOG, unless the test gives another, on
// the day after the log's. "@" in a print command stands for the scratch directory.
struct Scene {
  explicit Scene(std::vector<std::string> arguments = {}) {
    options.arguments = std::move(arguments);
    options.fake_time = kRunDay;
    options.timeout_seconds = 40;
  }
  ScratchDir dir;
  RunOptions options;
  std::string log = kSampleLog;
  int fifo = -1;                  // the far end of standard output, when a test makes it a FIFO
  Clock::time_point started{};    // when the run started
  Clock::time_point signalled{};  // when the test sent its signal
  Clock::time_point ended{};      // when the run was over
  ~Scene() {
    if (fifo >= 0) close(fifo);
  }
  void print_through(const std::string& command) {
    options.environment["BWLOGSUM_LPT1"] = dir.at_dir(command);
  }
  int command_pid() const { return std::stoi(dir.read("pid")); }
  // Standard output on a FIFO that the test holds open and never reads, `held` bytes deep.
  void output_on_a_stalled_fifo(const std::string& arguments, int held = 0) {
    const fs::path path = dir / "out.fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    fifo = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    if (held > 0) fcntl(fifo, F_SETPIPE_SZ, held);
    options.program = "/bin/sh";
    options.arguments = {"-c", "exec " + program_on_run_day(arguments) + " > out.fifo"};
  }
  // The bytes waiting in that FIFO.
  int waiting() const {
    int bytes = 0;
    ioctl(fifo, FIONREAD, &bytes);
    return bytes;
  }
  ProgramRun run() {
    dir.write("BW.LOG", log);
    started = Clock::now();
    ProgramRun result = run_program(dir.path(), options);
    ended = Clock::now();
    return result;
  }
  // Sends the signal once `ready` holds, and notes when.
  void signal_when(int signal_number, std::function<bool(Scene&, int pid)> ready) {
    options.while_running = [this, signal_number, ready](int pid) {
      if (!wait_until([&] { return ready(*this, pid); }, 20000)) return;
      signalled = Clock::now();
      kill(pid, signal_number);
    };
  }
};

// The run was ended by `signal_number` within a second or so of it, and said so on standard
// error, and what became of the log.
void expect_stopped(const Scene& s, const ProgramRun& run, int signal_number,
                    const std::string& name, const std::string& log_state) {
  EXPECT_EQ(run.signal, signal_number) << run.exit_status << run.errors;
  EXPECT_LT(s.ended - s.signalled, milliseconds(3000)) << "the run took its time to end";
  EXPECT_EQ(run.errors, "bwlogsum: stopped by " + name + "; " + log_state + "\n");
}

void expect_log_kept(const Scene& s) {
  EXPECT_EQ(s.dir.read("BW.LOG"), s.log);
  for (const auto& name : s.dir.names()) EXPECT_NE(name.rfind("BW1", 0), 0u) << name;
}

// The run stopped with error `number`, and the log is under its name with its bytes.
void expect_failure(const Scene& s, const ProgramRun& run, int number) {
  expect_failed_run(run, number);
  expect_log_kept(s);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A print command that records its process (its group's too, being its own) in @/pid, takes
// the report into @/job, and, only on seeing the end of its input, writes @/ended.
const std::string kRecordsTheEnd = "|echo $$ > @/pid; cat > @/job && echo saw-the-end > @/ended";

// Its own process group: the command's process leads it.
bool leads_its_own_group(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string fields;
  std::getline(stat, fields);
  std::istringstream after_name(fields.substr(fields.rfind(')') + 2));
  std::string state;
  int parent = 0, group = 0;
  after_name >> state >> parent >> group;
  return group == pid;
}

// The command was stopped before it saw the end of its input: once its process is gone, it
// had not written @/ended, and what it took is the report's beginning.
void expect_no_job(const Scene& s, const std::string& full_report) {
  ASSERT_FALSE(s.dir.read("pid").empty());
  const int pid = s.command_pid();
  EXPECT_TRUE(wait_until([&] { return process_ended(pid); }, 20000)) << "the command still runs";
  EXPECT_FALSE(fs::exists(s.dir / "ended")) << "the command saw the end of its input";
  const std::string job = s.dir.read("job");
  EXPECT_LT(job.size(), full_report.size());
  EXPECT_EQ(job, full_report.substr(0, job.size()));
}

std::string full_report(const std::string& log) {
  return reference_run(log, "NFR.TXT", kRunDay).report;
}

class EndedWithoutATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

// A report far larger than a pipe holds; one that takes the program a while to write.
const std::string& many_calls_log() {
  static const std::string log = many_calls(3000);
  return log;
}
const std::string& big_log() {
  static const std::string log = many_calls(100000);
  return log;
}

// A file-size limit is a full disk: the write fails, and SIGXFSZ ends nothing. The file keeps
// what fitted.
TEST_F(EndedWithoutATerminal, AFileSizeLimitIsAFullDisk) {
  const struct {
    const char* what;
    std::string argument;
    const char* variable;  // that sets the port's capture file, made empty first; none for a file
    std::string file;      // that holds the report's first 1024 bytes
    int error;
  } cases[] = {
      {"a report file", "Freport.txt", nullptr, "REPORT.TXT", 61},
      {"a printer's capture file", "P", "BWLOGSUM_LPT1", "lpt1.prn", 27},
      {"a serial port's capture file", "FCOM1:", "BWLOGSUM_COM1", "com1.txt", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({c.argument});
    s.options.file_size_limit = 1024;
    if (c.variable) {
      s.dir.write(c.file, "");
      s.options.environment[c.variable] = (s.dir / c.file).string();
    }
    expect_failure(s, s.run(), c.error);
    EXPECT_EQ(s.dir.read(c.file), kSampleReport.substr(0, 1024));
  }
}

TEST_F(EndedWithoutATerminal, TheTranscriptStopsAtTheFileSizeLimitAndTheRunGoesOn) {
  Scene s;
  s.log = many_calls(200);
  s.options.file_size_limit = 1024;
  s.options.program = "/bin/sh";
  s.options.arguments = {"-c", "exec " + program_on_run_day("NS") + " > transcript.txt"};
  const ProgramRun run = s.run();
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  const std::string whole = reference_run(s.log, "NS", kRunDay).run.output;
  EXPECT_EQ(without_seconds(s.dir.read("transcript.txt")), without_seconds(whole).substr(0, 1024));
  EXPECT_EQ(s.dir.read("BW.LOG"), s.log);
}

// A print command must take the whole report; the time-out counts from its last byte.
TEST_F(EndedWithoutATerminal, APrintCommandThatTakesNothingIs24AfterTheTimeOutAndIsEnded) {
  Scene s({"P"});
  s.print_through("|echo $$ > @/pid; exec sleep 20");
  s.options.port_time_out_ms = kShortPortTimeOutMs;
  const ProgramRun run = s.run();
  expect_failure(s, run, 24);
  EXPECT_TRUE(run.errors.ends_with("the printer LPT1: is " +
                                   s.dir.at_dir("|echo $$ > @/pid; exec sleep 20") +
                                   " (from BWLOGSUM_LPT1)\n"))
      << run.errors;
  // The report itself takes a few milliseconds; then the time-out with nothing taken.
  const double time_out = kShortPortTimeOutMs / 1000.0;
  EXPECT_GE(seconds(s.ended - s.started), time_out);
  EXPECT_LT(seconds(s.ended - s.started), time_out + 4.0);
  EXPECT_TRUE(process_ended(s.command_pid()));
}

TEST_F(EndedWithoutATerminal, PrintCommandsThatNeverTakeTheReport) {
  const struct {
    const char* what;
    std::string command;
    int error;
  } cases[] = {
      {"a command that ends without reading", "|sleep 1", 57},
      {"a command of blanks is none", "|   ", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({"P"});
    s.print_through(c.command);
    expect_failure(s, s.run(), c.error);
  }
}

TEST_F(EndedWithoutATerminal, APrintCommandThatTookEveryByteIsWaitedForAsLongAsItRuns) {
  Scene s({"P"});
  // Twice the time-out, which is long enough for the command to start on a busy machine.
  s.print_through("|cat > @/job; sleep 2; touch @/done");
  s.options.port_time_out_ms = 1000;
  const ProgramRun run = s.run();
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(s.dir.read("job"), kSampleReport);
  EXPECT_GE(seconds(s.ended - s.started), 2.0);
  EXPECT_TRUE(fs::exists(s.dir / "done")) << "the run ended before the command";
  EXPECT_EQ(s.dir.read("BW140691.LOG"), s.log);
}

// An empty print command is a printer that is not there, refused where a capture file that may
// not be used is: at the report's open.
TEST_F(EndedWithoutATerminal, AnEmptyPrintCommandIs24AtTheReportsOpen) {
  Scene s({"P"});
  s.print_through("|");
  const ProgramRun run = s.run();
  expect_failure(s, run, 24);
  expect_error_line(run, s.dir,
                    "bwlogsum: error 24: device time-out (program location L); the printer LPT1: "
                    "is | (from BWLOGSUM_LPT1): it names no command");
  EXPECT_EQ(s.dir.names(), std::vector<std::string>{"BW.LOG"});
  Scene other;
  other.dir.write("BW.LOG", kSampleLog);
  RunOptions refused{{"P"}, {{"BWLOGSUM_LPT1", (other.dir / "BW.LOG").string()}}, kRunDay};
  const auto at_open = final_error(run_program(other.dir.path(), refused).output);
  const auto told = final_error(run.output);
  ASSERT_TRUE(at_open && told);
  EXPECT_EQ(at_open->first, 75);
  EXPECT_EQ(told->second, at_open->second);
  EXPECT_TRUE(run.output.ends_with("\u25A0 Producing log summary...\n" +
                                   std::string("Error 24  at pgm-ctr: ") +
                                   std::to_string(told->second) + "\n"))
      << run.output;
}

TEST_F(EndedWithoutATerminal, APrintCommandThatStallsIsEndedBeforeItsInputIsNoPartialJob) {
  Scene s({"P"});
  s.log = many_calls_log();
  s.print_through(
      "|echo $$ > @/pid; head -c 100 > @/job; sleep 10; cat >/dev/null && "
      "echo saw-the-end > @/ended");
  s.options.port_time_out_ms = kShortPortTimeOutMs;
  expect_failure(s, s.run(), 24);
  expect_no_job(s, full_report(s.log));
}

TEST_F(EndedWithoutATerminal, APrintCommandThatCannotBeStartedIs57AsOneThatFails) {
  // One process for the user, who is not root: the program itself.
  if (!have_command("prlimit")) GTEST_SKIP() << "needs prlimit";
  // Whose leak checker needs a thread of its own at the exit.
  if (sanitized()) GTEST_SKIP() << "the sanitizer's leak checker needs a process";
  if (const std::string cannot = cannot_run_as_nobody(); !cannot.empty()) GTEST_SKIP() << cannot;
  Scene s;
  fs::permissions(s.dir.path(), fs::perms::all);
  s.options.as_nobody = true;
  s.options.program = "prlimit";
  s.options.arguments = {"--nproc=1", BWLOGSUM_EXE, "NP"};
  s.print_through("|cat >/dev/null");
  const ProgramRun run = s.run();
  expect_failure(s, run, 57);
  expect_error_line(run, s.dir,
                    "bwlogsum: error 57: device I/O error (program location L); the printer LPT1: "
                    "is |cat >/dev/null (from BWLOGSUM_LPT1): it could not be started: resource "
                    "temporarily unavailable");
  EXPECT_EQ(s.dir.names(), std::vector<std::string>{"BW.LOG"});
}

TEST_F(EndedWithoutATerminal, SigtermDuringTheScanLeavesTheTranscriptSoFarAndALineThatSaysSo) {
  Scene s({"NFR.TXT"});
  s.log = big_log();
  s.signal_when(SIGTERM, [](Scene&, int pid) { return has_open(pid, "/BW.LOG"); });
  const ProgramRun run = s.run();
  expect_stopped(s, run, SIGTERM, "SIGTERM", "BW.LOG keeps its name");
  expect_log_kept(s);
  // The screen as it stood: the run's beginning, then the progress row of the scan (or of the
  // report, should the scan have ended first), which has not said "done!".
  const auto lines = lines_of(without_seconds(run.output));
  const auto whole = lines_of(without_seconds(reference_run(s.log, "NFR.TXT", kRunDay).run.output));
  ASSERT_GE(lines.size(), 2u) << run.output;
  ASSERT_LT(lines.size(), whole.size()) << run.output;
  const std::size_t last = lines.size() - 1;
  const auto before = static_cast<std::ptrdiff_t>(last);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + before),
            std::vector<std::string>(whole.begin(), whole.begin() + before));
  const auto progress = [](const std::string& line) {
    return line.substr(0, line.find("...") + 3);
  };
  EXPECT_EQ(progress(lines[last]), progress(whole[last])) << lines[last];
  EXPECT_EQ(lines[last].find("done!"), std::string::npos) << lines[last];
}

// A quiet run leaves no transcript, only the line; a log that the command line names is named in
// it, standard input as what it is.
TEST_F(EndedWithoutATerminal, SigtermDuringTheScanOfAQuietRunOrANamedLogSaysWhatItRead) {
  const struct {
    const char* what;
    std::string arguments;  // for the shell, which gives standard input
    bool quiet;
    std::string log_state;
  } cases[] = {
      {"quiet", "-q NFR.TXT", true, "BW.LOG keeps its name"},
      {"a log named", "--log BW.LOG NFR.TXT", false, "BW.LOG keeps its name"},
      {"a log named by a path", "--log ../$(basename $PWD)/BW.LOG FR.TXT", false,
       "../"},  // the path as typed, checked below
      {"standard input, quiet", "-q --log - FR.TXT <BW.LOG", true,
       "the log was standard input, and nothing was renamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    s.log = big_log();
    s.options.program = "/bin/sh";
    s.options.arguments = {"-c", "exec " + program_on_run_day(c.arguments)};
    // Standard input is the log from the start; the program's own descriptor of it is not.
    s.signal_when(SIGTERM, [](Scene&, int pid) {
      std::error_code ignored;
      for (const auto& fd :
           fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        if (std::stoi(fd.path().filename().string()) > 2 &&
            fs::read_symlink(fd.path(), ignored).string().ends_with("/BW.LOG")) {
          return true;
        }
      }
      return false;
    });
    const ProgramRun run = s.run();
    EXPECT_EQ(run.signal, SIGTERM) << run.exit_status << run.errors;
    EXPECT_LT(s.ended - s.signalled, milliseconds(3000)) << "the run took its time to end";
    if (c.quiet) {
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(run.errors, "bwlogsum: stopped by SIGTERM; " + c.log_state + "\n");
    } else if (c.log_state == "../") {
      const std::string typed = "../" + s.dir.path().filename().string() + "/BW.LOG";
      EXPECT_EQ(run.errors, "bwlogsum: stopped by SIGTERM; " + typed + " keeps its name\n");
    } else {
      EXPECT_NE(run.output.find("Reading BW.LOG..."), std::string::npos) << run.output;
      EXPECT_EQ(run.errors, "bwlogsum: stopped by SIGTERM; " + c.log_state + "\n");
    }
    expect_log_kept(s);
  }
}

TEST_F(EndedWithoutATerminal, SigtermAfterTheRenameTellsWhatTheLogBecame) {
  Scene s;
  // Standard output full from the start: the run waits at its last write, renamed.
  s.output_on_a_stalled_fifo("FNULL:", 4096);
  const std::string fill(4096, '.');
  EXPECT_EQ(write(s.fifo, fill.data(), fill.size()), 4096);
  s.signal_when(SIGTERM, [](Scene& scene, int) { return fs::exists(scene.dir / "BW140691.LOG"); });
  const ProgramRun run = s.run();
  expect_stopped(s, run, SIGTERM, "SIGTERM", "BW.LOG is now BW140691.LOG");
  EXPECT_EQ(s.dir.read("BW140691.LOG"), s.log);
  EXPECT_FALSE(fs::exists(s.dir / "BW.LOG"));
  EXPECT_EQ(s.waiting(), 4096) << "more than the pipe held";
}

// Whether strace can run and trace a program here (a container may refuse it ptrace).
bool can_trace() {
  static const bool traces =
      have_command("strace") && std::system("strace -qq -o /dev/null true >/dev/null 2>&1") == 0;
  return traces;
}

// The stop line says what the directory holds at the instant of the signal, also while the
// rename is under way: strace holds the run for half a second right after its rename has
// returned, before the program has gone on, and the signal sent then comes at that instant.
TEST_F(EndedWithoutATerminal, ASignalRightAfterTheRenameSaysTheLogIsArchived) {
  if (!can_trace()) GTEST_SKIP() << "needs strace, allowed to trace";
  Scene s;
  // The clock is fixed for the program alone, not for strace's own timing.
  s.options.fake_time.clear();
  s.options.program = "strace";
  s.options.arguments = {"-qq",
                         "-o",
                         "/dev/null",
                         "-e",
                         "trace=renameat2",
                         "-e",
                         "inject=renameat2:delay_exit=500000",
                         "/bin/sh",
                         "-c",
                         "echo $$ > pid; exec " + program_on_run_day("FNULL:")};
  s.options.while_running = [&s](int) {
    if (!wait_until([&] { return fs::exists(s.dir / "BW140691.LOG"); }, 20000)) return;
    s.signalled = Clock::now();
    kill(std::stoi(s.dir.read("pid")), SIGTERM);
  };
  const ProgramRun run = s.run();
  expect_stopped(s, run, SIGTERM, "SIGTERM", "BW.LOG is now BW140691.LOG");
  EXPECT_EQ(s.dir.names(), (std::vector<std::string>{"BW140691.LOG", "pid"}));
  EXPECT_EQ(s.dir.read("BW140691.LOG"), s.log);
}

// A log replaced while the run reads it is no longer the log it read: the stop line says that
// neither name holds that now. The run is stopped while it holds the log open, the log replaced,
// and the signal comes once it goes on.
TEST_F(EndedWithoutATerminal, ASignalAfterTheLogWasReplacedSaysNeitherNameHoldsTheLogRead) {
  const std::string fresh = "> Jun 15 00:00:01 Nd1  Early Bird on-line at 2400 baud\r\n";
  for (int tries = 0;; ++tries) {
    ASSERT_LT(tries, 5) << "the program never held BW.LOG open long enough";
    Scene s({"FNULL:"});
    s.log = big_log();
    bool replaced = false;
    s.options.while_running = [&](int pid) {
      wait_until([&] { return has_open(pid, "/BW.LOG") || process_ended(pid); }, 20000, 1);
      if (kill(pid, SIGSTOP) != 0) return;
      wait_until([&] { return process_stopped(pid) || process_ended(pid); }, 10000, 1);
      if (process_stopped(pid) && has_open(pid, "/BW.LOG")) {
        s.dir.write("BW.LOG.new", fresh);
        fs::rename(s.dir / "BW.LOG.new", s.dir / "BW.LOG");
        replaced = true;
        s.signalled = Clock::now();
        kill(pid, SIGTERM);
      }
      kill(pid, SIGCONT);
    };
    const ProgramRun run = s.run();
    if (!replaced) continue;
    expect_stopped(s, run, SIGTERM, "SIGTERM",
                   "the log it read is under neither BW.LOG nor BW140691.LOG");
    EXPECT_EQ(s.dir.names(), std::vector<std::string>{"BW.LOG"});
    EXPECT_EQ(s.dir.read("BW.LOG"), fresh);
    break;
  }
}

TEST_F(EndedWithoutATerminal, SigtermWhileTheTranscriptsReaderHasStoppedReadingEndsTheRun) {
  Scene s;
  s.log = many_calls_log();
  s.output_on_a_stalled_fifo("NS");
  s.signal_when(SIGTERM, [](Scene& scene, int) { return scene.waiting() >= 65536; });
  const ProgramRun run = s.run();
  expect_stopped(s, run, SIGTERM, "SIGTERM", "BW.LOG keeps its name");
  EXPECT_EQ(run.output, "");
  expect_log_kept(s);
}

TEST_F(EndedWithoutATerminal, SigtermWhileTheReportGoesToStandardOutputTellsOnStandardError) {
  Scene s;
  s.log = big_log();
  s.output_on_a_stalled_fifo("NF/dev/stdout");
  s.signal_when(SIGTERM, [](Scene&, int pid) { return has_open(pid, "/BW.LOG"); });
  const ProgramRun run = s.run();
  EXPECT_EQ(run.signal, SIGTERM) << run.exit_status << run.errors;
  EXPECT_LT(s.ended - s.signalled, milliseconds(3000)) << "the run took its time to end";
  EXPECT_EQ(s.waiting(), 0) << "standard output holds the report alone";
  // The transcript goes to standard error instead.
  EXPECT_NE(run.errors.find("Brindlewharf Log Summary firing up"), std::string::npos) << run.errors;
  EXPECT_TRUE(run.errors.ends_with("\nbwlogsum: stopped by SIGTERM; BW.LOG keeps its name\n"))
      << run.errors;
  expect_log_kept(s);
}

// A signal while the report is made, SIGKILL included, ends the run before the print command
// could start: it never runs, and so no job and no file of its own are left.
TEST_F(EndedWithoutATerminal, ASignalWhileTheReportIsMadeNeverStartsThePrintCommand) {
  const struct {
    int signal_number;
    std::string stop_line;
  } cases[] = {
      {SIGTERM, "bwlogsum: stopped by SIGTERM; BW.LOG keeps its name\n"},
      {SIGINT, "bwlogsum: stopped by SIGINT; BW.LOG keeps its name\n"},
      {SIGKILL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal_number));
    Scene s({"P"});
    s.log = big_log();
    s.print_through(kRecordsTheEnd);
    // Once the log has been read, the report is made.
    bool read = false;
    s.signal_when(c.signal_number, [&read](Scene&, int pid) {
      if (has_open(pid, "/BW.LOG")) read = true;
      return read && !has_open(pid, "/BW.LOG");
    });
    const ProgramRun run = s.run();
    EXPECT_EQ(run.signal, c.signal_number) << run.exit_status << run.errors;
    EXPECT_LT(s.ended - s.signalled, milliseconds(3000)) << "the run took its time to end";
    EXPECT_EQ(run.errors, c.stop_line);
    expect_log_kept(s);
    EXPECT_EQ(s.dir.names(), std::vector<std::string>{"BW.LOG"});
  }
}

// A signal while the print command runs, once the report was complete: a command that has not
// taken the whole report is ended, its group leader's SIGKILL two seconds later should it ignore
// SIGTERM; one that has taken it all is left to print it, and the stop line says so.
TEST_F(EndedWithoutATerminal, ASignalWhileThePrintCommandRunsEndsItUnlessItHadTakenAll) {
  const std::string takes_a_part =
      "echo $$ > @/pid; head -c 100 > @/job; sleep 10; cat >/dev/null && echo saw-the-end > "
      "@/ended";
  const std::string kept = "bwlogsum: stopped by SIGTERM; BW.LOG keeps its name\n";
  const struct {
    const char* what;
    std::string command;
    std::string stop_line;
    bool left_to_print;
  } cases[] = {
      {"a part taken", "|" + takes_a_part, kept, false},
      {"a part taken, SIGTERM ignored", "|trap '' TERM; " + takes_a_part, kept, false},
      {"all taken", "|cat > @/job; echo $$ > @/pid; sleep 1; echo saw-the-end > @/ended",
       "bwlogsum: stopped by SIGTERM; the print command had taken the whole report, which may be "
       "printed; BW.LOG keeps its name\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({"P"});
    s.log = many_calls_log();
    s.print_through(c.command);
    s.signal_when(SIGTERM, [](Scene& scene, int) {
      std::error_code ignored;
      const bool running = !scene.dir.read("pid").empty() &&
                           fs::file_size(scene.dir / "job", ignored) >= 100 && !ignored;
      if (!running) return false;
      EXPECT_TRUE(leads_its_own_group(scene.command_pid()));
      return true;
    });
    const ProgramRun run = s.run();
    EXPECT_EQ(run.signal, SIGTERM) << run.exit_status << run.errors;
    EXPECT_LT(s.ended - s.signalled, milliseconds(3000)) << "the run took its time to end";
    EXPECT_EQ(run.errors, c.stop_line);
    // The manual page quotes the line as the program writes it.
    const std::vector<std::string> quoted = quoted_in_the_documents();
    EXPECT_NE(
        std::find(quoted.begin(), quoted.end(), c.stop_line.substr(0, c.stop_line.size() - 1)),
        quoted.end());
    expect_log_kept(s);
    if (c.left_to_print) {
      EXPECT_TRUE(wait_until([&] { return fs::exists(s.dir / "ended"); }, 10000));
      EXPECT_EQ(s.dir.read("job"), full_report(s.log));
    } else {
      expect_no_job(s, full_report(s.log));
    }
  }
}

// Progress is what the command has taken: one that takes 64 bytes every 0.1 s for a second,
// twice the time-out, and then the rest, prints the whole report.
TEST_F(EndedWithoutATerminal, APrintCommandThatReadsSlowlyIsNotTimedOut) {
  Scene s({"P"});
  s.log = many_calls_log();  // a report far larger than a pipe holds
  s.print_through(
      "|{ for i in 1 2 3 4 5 6 7 8 9 10; do dd bs=64 count=1 2>/dev/null; sleep 0.1; done; cat; "
      "} > @/job");
  s.options.port_time_out_ms = 500;
  const ProgramRun run = s.run();
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(s.dir.read("job"), full_report(s.log));
  EXPECT_GE(seconds(s.ended - s.started), 1.0);
  EXPECT_EQ(s.dir.names(), (std::vector<std::string>{"BW140691.LOG", "job"}));
}

// A command that stops, its shell or a child the shell waits for, is continued once; stopped
// again, it ends the run with 24 at once, and is ended.
TEST_F(EndedWithoutATerminal, AStoppedPrintCommandIsContinuedOnceAndEndedWhenItStopsAgain) {
  const struct {
    const char* what;
    std::string command;
    int error;
  } cases[] = {
      {"its shell stops once", "|echo $$ > @/pid; cat > @/job; kill -STOP $$", 0},
      {"its shell stops twice", "|echo $$ > @/pid; cat > @/job; kill -STOP $$; kill -STOP $$", 24},
      {"a child stops twice", "|echo $$ > @/pid; cat > @/job; sh -c 'kill -STOP $$; kill -STOP $$'",
       24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s({"P"});
    s.print_through(c.command);
    s.options.port_time_out_ms = kShortPortTimeOutMs;
    const ProgramRun run = s.run();
    EXPECT_LT(seconds(s.ended - s.started), kShortPortTimeOutMs / 1000.0 + 3.0);
    EXPECT_EQ(s.dir.read("job"), kSampleReport);
    if (c.error == 0) {
      EXPECT_EQ(run.exit_status, 0) << run.errors;
      EXPECT_EQ(s.dir.read("BW140691.LOG"), s.log);
      continue;
    }
    expect_failure(s, run, c.error);
    EXPECT_TRUE(
        run.errors.ends_with(" (from BWLOGSUM_LPT1): it was stopped again after it had "
                             "been continued\n"))
        << run.errors;
    EXPECT_TRUE(process_ended(s.command_pid()));
  }
}

TEST_F(EndedWithoutATerminal, SigtermWhileASerialLineIsFullPutsItsSettingsBack) {
  Scene s({"NFCOM1:1200,O,7,2"});
  s.log = many_calls_log();
  const PtyLine line;
  if (!line.opened()) GTEST_SKIP() << "no pty";
  s.options.environment["BWLOGSUM_COM1"] = line.name();
  // Nobody reads the line: once it holds bytes, the program waits on it.
  s.signal_when(SIGTERM, [&line](Scene&, int) { return line.waiting() > 0; });
  const ProgramRun run = s.run();
  expect_stopped(s, run, SIGTERM, "SIGTERM", "BW.LOG keeps its name");
  expect_log_kept(s);
  line.expect_settings_as_found();
}

// However little address space the program is given, it never aborts: from the least it
// loads in, upward, each run ends with an exit status of its own.
TEST(AddressSpace, NoLimitMakesTheProgramAbort) {
  if (sanitized()) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  ScratchDir dir;
  dir.write("BW.LOG", kSampleLog);
  const auto run_in = [&](long long kib) {
    RunOptions options{{"NFNULL:"}};
    options.address_space_limit = kib * 1024;
    options.timeout_seconds = 20;
    return run_program(dir.path(), options);
  };
  // Too little even to load: the dynamic loader's own failure, before the program runs.
  const auto cannot_load = [](const ProgramRun& run) {
    return run.exit_status == 127 &&
           (run.errors.find("error while loading shared libraries") != std::string::npos ||
            run.errors.find("cannot allocate TLS") != std::string::npos);
  };
  long long low = 1024, high = 64 * 1024;  // KiB: too little, and plenty
  ASSERT_TRUE(cannot_load(run_in(low)));
  ASSERT_FALSE(cannot_load(run_in(high)));
  while (high - low > 4) {
    const long long middle = (low + high) / 2;
    (cannot_load(run_in(middle)) ? low : high) = middle;
  }
  int too_big = 0;
  for (long long kib = low; kib < low + 2048; kib += 4) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const ProgramRun run = run_in(kib);
    if (cannot_load(run)) continue;
    EXPECT_EQ(run.signal, 0) << run.errors;
    const int status = run.exit_status;
    EXPECT_TRUE(status == 0 || status == 7 || status == 14) << status << run.errors;
    if (status == 7) {
      ++too_big;
      EXPECT_EQ(run.output, "Program too big to fit in memory");
      EXPECT_EQ(run.errors, "bwlogsum: error 7: out of memory; program too big to fit in memory\n");
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
  }
  EXPECT_GT(too_big, 0) << "no limit was too small for the program's own start";
}

}  // namespace
}  // namespace bw::testing
