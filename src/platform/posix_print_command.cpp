#include "platform/posix_print_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_io.h"

namespace bw::platform {

namespace {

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

}  // namespace

bool PrintCommand::start(const std::string& command) {
  abandon();
  // A parent that ignores SIGCHLD would have the command reaped unseen, and its exit status
  // lost; the program has no children but its print commands.
  struct sigaction child {};
  if (::sigaction(SIGCHLD, nullptr, &child) == 0 && child.sa_handler == SIG_IGN) {
    ::signal(SIGCHLD, SIG_DFL);
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  SpawnSetup setup;
  // Its standard input is the pipe; its standard output goes to standard error, so that what
  // it says (a spooler's job number) stays out of the transcript, yet reaches the operator.
  posix_spawn_file_actions_adddup2(&setup.actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO);
  // The program's own signal mask and its ignored SIGPIPE are not the command's.
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &pipe_signal);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char shell[] = "sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* arguments[] = {shell, dash_c, text.data(), nullptr};
  const int failed =
      ::posix_spawn(&pid_, "/bin/sh", &setup.actions, &setup.attributes, arguments, environ);
  ::close(ends[0]);
  if (failed != 0) {
    ::close(ends[1]);
    pid_ = -1;
    return false;
  }
  input_ = ends[1];
  ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
  return true;
}

Status PrintCommand::finish() {
  const Status closed = close_descriptor(input_);
  if (pid_ < 0) return closed;
  const pid_t pid = pid_;
  pid_ = -1;
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Whatever else it did, a command that did not exit with 0 did not print the report.
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Status::device(device_code::general_failure);
  }
  return closed;
}

void PrintCommand::abandon() {
  close_descriptor(input_);
  pid_ = -1;
}

}  // namespace bw::platform
