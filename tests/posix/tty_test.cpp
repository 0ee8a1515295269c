#include "posix/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/terminal_view.h"
#include "posix/signals.h"
#include "process.h"

namespace bw::platform {
namespace {

// What the test compares of a terminal's settings.
std::string settings_text(const termios& t) {
  return "lflag " + std::to_string(t.c_lflag) + " iflag " + std::to_string(t.c_iflag) + " oflag " +
         std::to_string(t.c_oflag) + " cflag " + std::to_string(t.c_cflag) + " min " +
         std::to_string(t.c_cc[VMIN]) + " time " + std::to_string(t.c_cc[VTIME]);
}

// Taken over: no canonical lines, no echo, no flow control or CR translation, reads that never
// wait.
bool taken_over(int fd) {
  termios now{};
  if (::tcgetattr(fd, &now) != 0) return false;
  return (now.c_lflag & (ICANON | ECHO | IEXTEN)) == 0 &&
         (now.c_iflag & (ICRNL | INLCR | IGNCR | IXON)) == 0 && now.c_cc[VMIN] == 0 &&
         now.c_cc[VTIME] == 0;
}

enum class Way { ended, destroyed, exit, signal };

// Every way a run leaves a terminal it took over gives the settings back as found; the ways
// that do not end the take-over also write the bytes that undo its modes. A child process takes
// a pty over and leaves it one way; the test holds the pty's other side.
TEST(TtyTakeOver, EveryWayOutGivesTheTerminalBackAsFound) {
  const struct {
    const char* what;
    Way way;
    int signal_number;  // that ends the child, 0 when it exits with 0
    bool restore_bytes;
  } cases[] = {
      {"its take-over ended", Way::ended, 0, false},
      {"let go unfinished", Way::destroyed, 0, true},
      {"at exit", Way::exit, 0, true},
      {"by SIGTERM", Way::signal, SIGTERM, true},
      {"by SIGUSR1", Way::signal, SIGUSR1, true},
      {"by SIGQUIT", Way::signal, SIGQUIT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int master = -1, terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pty";
      continue;
    }
    termios found{};
    ::tcgetattr(terminal, &found);
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      continue;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGQUIT, SIG_DFL);
      const int own = ::dup(terminal);
      std::unique_ptr<Tty> tty = Tty::on_terminal(own);
      if (!tty) ::_exit(90);
      install_signal_handlers(true);  // as the host does before it takes a terminal over
      tty->take_over();
      const char seen = taken_over(terminal) ? 'r' : 'c';
      (void)!::write(told[1], &seen, 1);
      switch (c.way) {
        case Way::ended: tty->end_take_over(); break;
        case Way::destroyed: tty.reset(); break;
        case Way::exit: std::exit(0);
        case Way::signal: ::raise(c.signal_number); break;
      }
      ::_exit(0);
    }
    ::close(told[1]);
    if (child < 0) {
      ADD_FAILURE() << "no fork";
      ::close(told[0]);
      continue;
    }
    int status = 0;
    const bool ended =
        bw::testing::wait_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 5000);
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the child did not end";
    char seen = 0;
    EXPECT_EQ(::read(told[0], &seen, 1), 1);
    EXPECT_EQ(seen, 'r') << "the terminal was not taken over";
    if (c.signal_number != 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    termios after{};
    ::tcgetattr(terminal, &after);
    EXPECT_EQ(settings_text(after), settings_text(found));
    std::string written;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char block[256];
    for (ssize_t n; (n = ::read(master, block, sizeof block)) > 0;) {
      written.append(block, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(written.find(kTerminalEmergencyRestore) != std::string::npos, c.restore_bytes)
        << written;
    for (const int fd : {master, terminal, told[0]}) ::close(fd);
  }
}

}  // namespace
}  // namespace bw::platform
