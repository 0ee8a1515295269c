#include "platform/posix_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

namespace bw::platform {

namespace {

// What a signal handler or the exit needs to give the terminal back. Only one terminal is
// ever taken over in a run.
volatile std::sig_atomic_t g_armed = 0;
int g_fd = -1;
termios g_saved{};
constexpr int kDeadlySignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction g_previous[std::size(kDeadlySignals)];
bool g_installed[std::size(kDeadlySignals)] = {};
bool g_exit_hook = false;

// Async-signal-safe: write(2) and tcsetattr only.
void give_back_in_haste() {
  if (!g_armed) return;
  g_armed = 0;
  const char* bytes = kTerminalEmergencyRestore.data();
  std::size_t left = kTerminalEmergencyRestore.size();
  while (left > 0) {
    const ssize_t n = ::write(g_fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  tcsetattr(g_fd, TCSANOW, &g_saved);
}

// The terminal is put right and the signal then ends the run as it would have without us.
void on_deadly_signal(int signal_number) {
  const int saved_errno = errno;
  give_back_in_haste();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);  // delivered once this handler returns
  errno = saved_errno;
}

void on_exit() { give_back_in_haste(); }

void install_signal_handlers() {
  for (std::size_t i = 0; i < std::size(kDeadlySignals); ++i) {
    struct sigaction previous {};
    sigaction(kDeadlySignals[i], nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup stays ignored
    struct sigaction handler {};
    handler.sa_handler = on_deadly_signal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    g_previous[i] = previous;
    g_installed[i] = sigaction(kDeadlySignals[i], &handler, nullptr) == 0;
  }
}

void remove_signal_handlers() {
  for (std::size_t i = 0; i < std::size(kDeadlySignals); ++i) {
    if (g_installed[i]) sigaction(kDeadlySignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

// "ESC [ row ; column R" at `at`: its length, or 0.
std::size_t cursor_report_at(const std::string& text, std::size_t at, int& row, int& column) {
  if (text.compare(at, 2, "\x1b[") != 0) return 0;
  std::size_t i = at + 2;
  int values[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 5) {
      values[k] = values[k] * 10 + (text[i] - '0');
      ++i;
    }
    if (i == digits || i >= text.size() || text[i] != (k == 0 ? ';' : 'R')) return 0;
    ++i;
  }
  row = values[0];
  column = values[1];
  return i - at;
}

}  // namespace

std::unique_ptr<Tty> Tty::open() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Tty>(new Tty(fd, settings));
}

Tty::~Tty() {
  if (taken_) {
    // The run ended without finishing the console: put back at least the modes.
    write(kTerminalEmergencyRestore);
    give_back();
  }
  ::close(fd_);
}

void Tty::take_over() {
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  g_fd = fd_;
  g_saved = saved_;
  install_signal_handlers();
  if (!g_exit_hook) g_exit_hook = std::atexit(on_exit) == 0;
  g_armed = 1;
  taken_ = true;
  tcsetattr(fd_, TCSANOW, &raw);
}

void Tty::give_back() {
  if (!taken_) return;
  tcsetattr(fd_, TCSADRAIN, &saved_);
  g_armed = 0;
  remove_signal_handlers();
  taken_ = false;
}

void Tty::finished() { give_back(); }

bool Tty::size(int& rows, int& columns) const {
  winsize window{};
  if (ioctl(fd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return false;
  }
  rows = window.ws_row;
  columns = window.ws_col;
  return true;
}

bool Tty::cursor_position(int& row, int& column, int timeout_ms) {
  write("\x1b[6n");
  const std::int64_t deadline = now_ms() + timeout_ms;
  std::string input;
  for (;;) {
    read_waiting(input);
    for (std::size_t at = input.find('\x1b'); at != std::string::npos;
         at = input.find('\x1b', at + 1)) {
      if (const std::size_t length = cursor_report_at(input, at, row, column)) {
        input.erase(at, length);
        typed_ahead_ = input;
        return true;
      }
    }
    const std::int64_t left = deadline - now_ms();
    if (left <= 0) break;
    pollfd wait{fd_, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
  typed_ahead_ = input;
  return false;
}

void Tty::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone (hung up): the run goes on without a screen
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::int64_t Tty::now_ms() {
  // Asked at every draw and key poll: the coarse clock is cheaper and fine enough for draw
  // intervals and key waits of tens of milliseconds.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Tty::read_waiting(std::string& into) {
  into += typed_ahead_;
  typed_ahead_.clear();
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

void Tty::wait_for_input(int timeout_ms) {
  if (!typed_ahead_.empty()) return;
  pollfd wait{fd_, POLLIN, 0};
  poll(&wait, 1, timeout_ms);
}

}  // namespace bw::platform
