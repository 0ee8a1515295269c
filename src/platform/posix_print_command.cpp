#include "platform/posix_print_command.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>

#include "platform/posix_errno.h"
#include "platform/posix_io.h"
#include "platform/posix_signals.h"

namespace bw::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLookEvery = 10;  // milliseconds, while a command is waited for
constexpr int kGoneWait = 500;  // milliseconds for a command whose input has no reader left

// posix_spawn's own objects, given back however the start goes.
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
};

// The commands that run, for a deadly signal's handler: a port's command at a time, one slot
// each. `group` is set once the command runs, `input` while its input is open; the handler
// takes the group, so that it stops each command once.
struct RunningCommand {
  std::atomic<pid_t> group{0};
  std::atomic<int> input{-1};
};
static_assert(std::atomic<pid_t>::is_always_lock_free);
constinit RunningCommand g_running[3];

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

// No process holds the pipe's read end any more: none of the command's can see the end of its
// input. (A process that has ended holds nothing, even before its parent reaps it.)
// Async-signal-safe.
bool nobody_reads(int input) {
  pollfd end{input, POLLOUT, 0};
  return ::poll(&end, 1, 0) == 1 && (end.revents & POLLERR) != 0;
}

// After a deadly signal the run ends at once, yet the command must not see the end of its input
// while it lives. A small process of its own (forked from the handler, async-signal-safe) holds
// the input open instead, until nobody reads it, sending SIGKILL after kCommandEndWait.
void hold_input_until_nobody_reads(pid_t group, int input) {
  if (::_Fork() != 0) return;
  // The input alone is kept: the program's output reaches its readers' end without waiting.
  if (input != STDIN_FILENO) ::dup2(input, STDIN_FILENO);
  ::close_range(1, ~0U, 0);
  if (!wait_until([] { return nobody_reads(STDIN_FILENO); }, kCommandEndWait.count())) {
    ::kill(-group, SIGKILL);
  }
  ::_exit(0);
}

// The print commands' last words: each gets SIGTERM (SIGCONT too, should it be stopped) while
// its input is still open.
void stop_print_commands(int) {
  for (RunningCommand& command : g_running) {
    const pid_t group = command.group.exchange(0);
    if (group <= 0) continue;
    terminate_group(group);
    if (const int input = command.input.load(); input >= 0) {
      hold_input_until_nobody_reads(group, input);
    }
  }
}

// A file nobody else sees, for what a command says: unnamed where the file system allows.
int output_file() {
  const char* dir = std::getenv("TMPDIR");
  const std::string directory = dir && *dir ? dir : "/tmp";
  const int fd = open_retrying(directory, O_TMPFILE | O_RDWR, 0600);
  if (fd >= 0) return fd;
  std::string name = directory + "/bwlogsum-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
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

// The bytes a command has not yet read from its pipe.
int unread_in(int input) {
  int unread = 0;
  return ::ioctl(input, FIONREAD, &unread) == 0 ? unread : 0;
}

}  // namespace

bool PrintCommand::start(const std::string& command, Output output) {
  end();
  trouble_ = {};
  set_last_words(LastWordsSlot::print_command, stop_print_commands);
  catch_deadly_signals();
  // A parent that ignores SIGCHLD would have the command reaped unseen, and its exit status
  // lost; the program has no children but its print commands.
  struct sigaction child {};
  if (::sigaction(SIGCHLD, nullptr, &child) == 0 && child.sa_handler == SIG_IGN) {
    ::signal(SIGCHLD, SIG_DFL);
  }
  int slot = 0;
  while (slot < static_cast<int>(std::size(g_running)) && g_running[slot].group.load() != 0) {
    ++slot;
  }
  if (slot == static_cast<int>(std::size(g_running))) {
    trouble_ = Hint::fixed("it could not be started: every port runs a command");
    return false;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    trouble_ = not_started(errno);
    return false;
  }
  const int said = output == Output::after_the_console ? output_file() : -1;
  if (said >= 0) {
    try {
      g_held_output.push_back(said);
    } catch (...) {
      for (const int fd : {ends[0], ends[1], said}) ::close(fd);
      throw;
    }
  }
  SpawnSetup setup;
  // Its standard input is the pipe. What it says (a spooler's job number) goes to standard
  // error, out of the transcript, or to the file that is written there later.
  posix_spawn_file_actions_adddup2(&setup.actions, ends[0], STDIN_FILENO);
  if (said >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, said, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, said, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO);
  }
  // The program's own signal mask and the signals it ignores are not the command's; its group
  // is its own, so that it can be stopped whole.
  sigset_t none, ignored_here;
  sigemptyset(&none);
  sigemptyset(&ignored_here);
  sigaddset(&ignored_here, SIGPIPE);
  sigaddset(&ignored_here, SIGXFSZ);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &ignored_here);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char shell[] = "sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* arguments[] = {shell, dash_c, text.data(), nullptr};
  // A deadly signal waits until the handler can find the command, which it must stop.
  sigset_t all, mask;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask);
  const int failed =
      ::posix_spawn(&pid_, "/bin/sh", &setup.actions, &setup.attributes, arguments, environ);
  if (failed == 0) {
    g_running[slot].input.store(ends[1]);
    g_running[slot].group.store(pid_);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::close(ends[0]);
  if (failed != 0) {
    ::close(ends[1]);
    if (said >= 0) {
      g_held_output.pop_back();
      ::close(said);
    }
    pid_ = -1;
    trouble_ = not_started(failed);
    return false;
  }
  input_ = ends[1];
  reaped_ = false;
  slot_ = slot;
  ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
  return true;
}

PortOutcome PrintCommand::finish(std::chrono::milliseconds time_out) {
  trouble_ = {};
  // A command is done with the report only once it has read it all: until then the time-out
  // counts from the last byte it took.
  auto last_taken = Clock::now();
  for (int unread = unread_in(input_); unread > 0;) {
    if (ended()) {
      trouble_ = gone_before_the_end();
      end();
      return Status::device(device_code::general_failure);
    }
    if (Clock::now() - last_taken >= time_out) {
      end();
      return {Status::ok(), printer_status::time_out};
    }
    sleep_ms(kLookEvery);
    const int now_unread = unread_in(input_);
    if (now_unread < unread) last_taken = Clock::now();
    unread = now_unread;
  }
  g_running[slot_].input.store(-1);
  const Status closed = close_descriptor(input_);
  ended(true);
  const int status = status_;
  let_go();
  // Whatever else it did, a command that did not exit with 0 did not print the report.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    trouble_ = end_of(status);
    return Status::device(device_code::general_failure);
  }
  return closed;
}

void PrintCommand::end() {
  if (pid_ > 0) {
    terminate_group(pid_);
    // Done once the shell has ended and none of the group reads the input any more.
    const auto done = [this] { return ended() && (input_ < 0 || nobody_reads(input_)); };
    if (!wait_until(done, kCommandEndWait.count())) {
      ::kill(-pid_, SIGKILL);
      ended(true);
      // The group's readers go as soon as the kernel gets to them.
      wait_until(done, kCommandEndWait.count());
    }
  }
  if (slot_ >= 0) g_running[slot_].input.store(-1);
  close_descriptor(input_);
  let_go();
}

Hint PrintCommand::gone_before_the_end() {
  // Its input has no reader left, so the shell is ending: a moment is enough to tell how.
  wait_until([this] { return pid_ <= 0 || ended(); }, kGoneWait);
  const Hint end = pid_ > 0 && ended() ? end_of(status_) : Hint();
  return Hint::made([&] {
    return (end.empty() ? std::string("it ended") : std::string(end.words())) +
           " before it had read the whole report";
  });
}

bool PrintCommand::ended(bool wait_for_it) {
  if (reaped_) return true;
  pid_t waited;
  do {
    waited = ::waitpid(pid_, &status_, wait_for_it ? 0 : WNOHANG);
  } while (waited < 0 && errno == EINTR);
  // Not its child any more (reaped elsewhere): taken for ended, with no good end to tell.
  if (waited < 0) status_ = -1;
  reaped_ = waited == pid_ || waited < 0;
  return reaped_;
}

void PrintCommand::let_go() {
  if (slot_ >= 0) g_running[slot_].group.store(0);
  slot_ = -1;
  pid_ = -1;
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
