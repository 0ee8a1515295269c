#include "posix/print_command.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <utility>
#include <vector>

#include "posix/errors.h"
#include "posix/io.h"
#include "posix/signal_state.h"
#include "posix/signals.h"
#include "posix/transcript.h"

namespace bw::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLookEvery = 10;          // milliseconds between two looks at a running command
constexpr int kLooksPerGroupLook = 10;  // looks at the command's process for one at its group

// What a deadly signal's stop line says of a command that had taken the whole report.
constexpr const char* kTakenWhole =
    "the print command had taken the whole report, which may be printed";

// How the command's shell is started: posix_spawn's own objects, given back however the start
// goes.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Its standard input is the report. What it says (a spooler's job number) goes to `said`, the
  // file that is written to standard error later, or, with -1, to standard error itself, out of
  // the transcript.
  void reads_and_says(int report, int said) {
    posix_spawn_file_actions_adddup2(&actions, report, STDIN_FILENO);
    if (said >= 0) {
      posix_spawn_file_actions_adddup2(&actions, said, STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, said, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    }
  }

  // The program's own signal mask and the signals it ignores are not the command's; its group
  // is its own, so that it can be stopped whole.
  void in_a_group_of_its_own() {
    sigset_t none, ignored_here;
    sigemptyset(&none);
    sigemptyset(&ignored_here);
    sigaddset(&ignored_here, SIGPIPE);
    sigaddset(&ignored_here, SIGXFSZ);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &ignored_here);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
};

// The commands that run, for a deadly signal's handler, and the order in which each side
// touches them: signal_state.h.
RunningCommand (&g_running)[kPrintCommandSlots] = g_signal_state.print_commands;

// The files that hold what the commands said while the console was drawn.
std::vector<int> g_held_output;

void sleep_ms(int milliseconds) {
  const timespec wait{0, milliseconds * 1000000L};
  nanosleep(&wait, nullptr);
}

// Asks `done` every kLookEvery milliseconds until it holds or `milliseconds` have passed;
// whether it held. Async-signal-safe when `done` is.
template <typename Done>
bool wait_until(Done&& done, long milliseconds) {
  for (long waited = 0; !done(); waited += kLookEvery) {
    if (waited >= milliseconds) return false;
    sleep_ms(kLookEvery);
  }
  return true;
}

// SIGTERM to a command's group, and SIGCONT should it be stopped. Async-signal-safe.
void terminate_group(pid_t group) {
  ::kill(-group, SIGTERM);
  ::kill(-group, SIGCONT);
}

// No process of the group is left, not even one that has ended and waits to be reaped.
// Async-signal-safe.
bool group_gone(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

// After a deadly signal the run ends at once: a small process of its own (forked from the
// handler, async-signal-safe) sends the group SIGKILL should it outlive kCommandEndWait.
void kill_group_later(pid_t group) {
  if (::_Fork() != 0) return;
  ::close_range(0, ~0U, 0);
  if (!wait_until([group] { return group_gone(group); }, kCommandEndWait.count())) {
    ::kill(-group, SIGKILL);
  }
  ::_exit(0);
}

// Reaps what has ended of the group: the command's shell, and its orphans, which come to the
// program as the reaper of its descendants.
void reap_group(pid_t group) {
  while (::waitpid(-group, nullptr, WNOHANG) > 0) {
  }
}

// Ends a command's whole group, background children included, and waits until none of it is
// left: SIGTERM, then SIGKILL after kCommandEndWait. The shell is reaped only once its group has
// had the signal, so that the group's number cannot be taken by another process meanwhile.
void end_group(pid_t group) {
  terminate_group(group);
  const auto gone = [group] {
    reap_group(group);
    return group_gone(group);
  };
  if (wait_until(gone, kCommandEndWait.count())) return;
  ::kill(-group, SIGKILL);
  wait_until(gone, kCommandEndWait.count());
}

// How a command's shell stands, as waitid tells it without reaping it.
struct Look {
  bool ended = false;  // then `status` tells how, as waitpid gives it; -1 when nothing is known
  bool stopped = false;
  int status = 0;
};

Look look_at(pid_t pid) {
  siginfo_t info{};
  int looked;
  do {
    looked = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT);
  } while (looked < 0 && errno == EINTR);
  // Not the program's child any more (reaped elsewhere): ended, with no good end to tell.
  if (looked < 0) return {true, false, -1};
  if (info.si_pid != pid) return {};
  switch (info.si_code) {
    case CLD_EXITED: return {true, false, W_EXITCODE(info.si_status, 0)};
    case CLD_KILLED:
    case CLD_DUMPED: return {true, false, W_EXITCODE(0, info.si_status)};
    case CLD_STOPPED: return {false, true, 0};
    default: return {};
  }
}

// Whether a process of the group is stopped by a signal (state T in /proc), such as a child of
// the shell that job control stopped for touching the terminal from its background group.
bool group_has_a_stopped_process(pid_t group) {
  bool stopped = false;
  each_entry("/proc", [&](int proc, const char* name) {
    if (name[0] < '0' || name[0] > '9') return Status::ok();
    const int fd = ::openat(proc, (std::string(name) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::ok();  // gone meanwhile
    char line[512];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0) return Status::ok();
    line[n] = '\0';
    // "pid (name) state parent group ...": the name may hold blanks and parentheses.
    const std::string_view fields(line, static_cast<std::size_t>(n));
    const std::size_t name_end = fields.rfind(')');
    if (name_end == std::string_view::npos || name_end + 2 >= fields.size()) return Status::ok();
    char* at = line + name_end + 3;
    const char state = line[name_end + 2];
    std::strtol(at, &at, 10);  // the parent
    if (state == 'T' && std::strtol(at, nullptr, 10) == group) stopped = true;
    return Status::ok();
  });
  return stopped;
}

Hint not_started(int err) {
  return Hint::made([err] { return "it could not be started: " + errno_words(err); });
}

// What a command's end tells, when it is no good one.
Hint end_of(int status) {
  if (status == -1) return {};  // reaped elsewhere: nothing known
  if (WIFEXITED(status)) {
    return Hint::made(
        [status] { return "it exited with status " + std::to_string(WEXITSTATUS(status)); });
  }
  if (WIFSIGNALED(status)) {
    return Hint::made(
        [status] { return std::string("it was ended by ") + signal_name(WTERMSIG(status)); });
  }
  return {};
}

bool exited_well(int status) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file in memory for what a command says while the console is drawn, kept until the console
// has given the terminal back; -1, with errno, when there can be none.
int held_output() {
  const int said = ::memfd_create("bwlogsum-print-command-output", MFD_CLOEXEC);
  if (said < 0) return -1;
  try {
    g_held_output.push_back(said);
  } catch (...) {
    ::close(said);
    throw;
  }
  return said;
}

Hint output_not_kept(int err) {
  return Hint::made([err] {
    return "it could not be started: its output could not be kept: " + errno_words(err);
  });
}

// A slot for one more command, or null when every port runs one.
RunningCommand* free_slot() {
  for (RunningCommand& slot : g_running) {
    if (slot.group.load() == 0) return &slot;
  }
  return nullptr;
}

// Sealed, the report is read-only for everyone, the command included, whose standard input it
// becomes from its first byte on. 0, or the errno that stopped it.
int sealed_from_the_start(int report) {
  constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
  if (::fcntl(report, F_ADD_SEALS, kSeals) == 0 && ::lseek(report, 0, SEEK_SET) == 0) return 0;
  return errno;
}

struct Spawned {
  pid_t pid = -1;
  int failed = 0;  // posix_spawn's error number
};

// The command's shell started by `setup`, and put in `slot` before any signal can come: a
// deadly signal waits until the handler can find the command, which it must stop.
Spawned spawn_for_the_handler(const SpawnSetup& setup, const std::string& command,
                              RunningCommand& slot, int report, off_t size) {
  char shell[] = "sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* arguments[] = {shell, dash_c, text.data(), nullptr};
  sigset_t all, mask;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask);
  Spawned spawned;
  spawned.failed =
      ::posix_spawn(&spawned.pid, "/bin/sh", &setup.actions, &setup.attributes, arguments, environ);
  if (spawned.failed == 0) {
    slot.report.store(report);
    slot.size.store(size);
    slot.group.store(spawned.pid);
  } else {
    spawned.pid = -1;
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return spawned;
}

}  // namespace

// A command that has taken the whole report is left to print it, and the stop line says so; any
// other is ended, so that it prints nothing.
void print_commands_last_words(int) {
  for (RunningCommand& command : g_running) {
    const pid_t group = command.group.exchange(0);
    if (group <= 0) continue;
    if (::lseek(command.report.load(), 0, SEEK_CUR) >= command.size.load()) {
      set_stop_clause(kTakenWhole);
      continue;
    }
    terminate_group(group);
    kill_group_later(group);
  }
}

PortWrite PrintCommand::keep(std::string_view bytes) {
  trouble_ = {};
  if (report_ < 0) {
    report_ = ::memfd_create("bwlogsum-report", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (report_ < 0) {
      const int err = errno;
      trouble_ = Hint::made([err] { return "the report could not be kept: " + errno_words(err); });
      return {0, printer_status::io_error};
    }
    size_ = 0;
  }
  std::size_t written = 0;
  const int err = write_fully(report_, bytes.data(), bytes.size(), written);
  size_ += static_cast<off_t>(written);
  if (err == 0) return {written, printer_status::printed};
  trouble_ = errno_hint(err);
  const bool full = means_full(err) || err == ENOMEM;
  return {written, full ? printer_status::out_of_paper : printer_status::io_error};
}

void PrintCommand::drop() {
  close_descriptor(report_);
  size_ = 0;
}

PortOutcome PrintCommand::print(const std::string& command, Output output,
                                std::chrono::milliseconds time_out) {
  trouble_ = {};
  RunningCommand* slot = free_slot();
  pid_t pid = -1;
  if (slot == nullptr) {
    trouble_ = Hint::fixed("it could not be started: every port runs a command");
  } else if (const int err = sealed_from_the_start(report_); err != 0) {
    trouble_ = not_started(err);
  } else {
    pid = start(command, output, *slot);
  }
  PortOutcome outcome = Status::device(device_code::general_failure);
  if (pid > 0) {
    outcome = watch(pid, time_out);
    slot->group.store(0);
    // Printed: a signal from now on leaves a line that says so.
    if (outcome == PortOutcome()) set_stop_clause(kTakenWhole);
  }
  drop();
  return outcome;
}

pid_t PrintCommand::start(const std::string& command, Output output, RunningCommand& slot) {
  // The command's orphans, its background children, come to the program, which can then tell
  // when the last of them has gone.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const int said = output == Output::after_the_console ? held_output() : -1;
  if (output == Output::after_the_console && said < 0) {
    trouble_ = output_not_kept(errno);
    return -1;
  }
  SpawnSetup setup;
  setup.reads_and_says(report_, said);
  setup.in_a_group_of_its_own();
  const Spawned spawned = spawn_for_the_handler(setup, command, slot, report_, size_);
  if (spawned.failed != 0) trouble_ = not_started(spawned.failed);
  return spawned.pid;
}

PortOutcome PrintCommand::watch(pid_t pid, std::chrono::milliseconds time_out) {
  // What the command has taken is the offset of its standard input, the kept report's own.
  off_t taken = 0;
  auto last_taken = Clock::now();
  bool continued = false;
  for (int look = 0;; ++look) {
    const Look now = look_at(pid);
    if (const off_t at = ::lseek(report_, 0, SEEK_CUR); at > taken) {
      taken = at;
      last_taken = Clock::now();
    }
    if (now.ended) return ended(pid, now.status, taken >= size_);
    const bool stopped =
        now.stopped || (look % kLooksPerGroupLook == 0 && group_has_a_stopped_process(pid));
    if (stopped && continued) {
      end_group(pid);
      trouble_ = Hint::fixed("it was stopped again after it had been continued");
      return {Status::ok(), printer_status::time_out};
    }
    if (stopped) {
      ::kill(-pid, SIGCONT);
      continued = true;
    }
    // Once it has taken every byte it may take its time: a spooler may.
    if (taken < size_ && Clock::now() - last_taken >= time_out) {
      end_group(pid);
      return {Status::ok(), printer_status::time_out};
    }
    sleep_ms(kLookEvery);
  }
}

PortOutcome PrintCommand::ended(pid_t pid, int status, bool taken_whole) {
  // Whatever else it did, a command that did not take the whole report and exit with 0 did not
  // print the report.
  if (taken_whole && exited_well(status)) {
    ::waitpid(pid, nullptr, 0);  // its shell alone: what it handed on is left alone
    return {};
  }
  end_group(pid);
  const Hint end = end_of(status);
  trouble_ = taken_whole ? end : Hint::made([&] {
    return (end.empty() ? std::string("it ended") : std::string(end.words())) +
           " before it had read the whole report";
  });
  return Status::device(device_code::general_failure);
}

void write_print_commands_output() {
  for (const int fd : g_held_output) {
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      write_standard_error({buffer, static_cast<std::size_t>(n)});
      at += n;
    }
    ::close(fd);
  }
  g_held_output.clear();
}

}  // namespace bw::platform
