#include "posix/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "posix/handler_writes.h"
#include "posix/signal_state.h"
#include "posix/signals.h"

namespace bw::platform {

namespace {

// What the terminal shares with the signal handlers and the exit hook, and the order in which
// each side touches it: signal_state.h. Only one terminal is ever taken over in a run.
TerminalState& g_terminal = g_signal_state.terminal;

constexpr int kDrawFinishWait = 100;  // milliseconds, at the most

// The terminal's stop signals, held back while the program's own access to the terminal must
// not stop the job (or, SIGTTIN, interrupt it): whether to stop is the view's choice, at its next
// draw. Async-signal-safe.
class TerminalStopsHeld {
 public:
  TerminalStopsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTTIN);
    sigaddset(&stops, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &stops, &mask_);
  }
  ~TerminalStopsHeld() { pthread_sigmask(SIG_SETMASK, &mask_, nullptr); }
  TerminalStopsHeld(const TerminalStopsHeld&) = delete;
  TerminalStopsHeld& operator=(const TerminalStopsHeld&) = delete;

 private:
  sigset_t mask_{};
};

// So that a job that has just been put in the background is not stopped while it gives the
// terminal back. Async-signal-safe.
void set_modes(int fd, int when, const termios& modes) {
  const TerminalStopsHeld held;
  tcsetattr(fd, when, &modes);
}

void wake_drawing(int fd) {
  if (fd < 0) return;
  const char byte = 1;
  (void)!::write(fd, &byte, 1);  // a full pipe already wakes it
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

// Gives the terminal back as it was found. Async-signal-safe: write(2), poll, nanosleep, fcntl
// and tcsetattr only.
void terminal_last_words(int) {
  if (!g_terminal.armed.exchange(false)) return;
  g_terminal.given_back.store(true);
  // The count may be that of the write this handler interrupted: the wait is bounded.
  for (int waited = 0; g_terminal.writes_under_way.load() > 0 && waited < kDrawFinishWait;
       ++waited) {
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
  }
  // A terminal that takes nothing (its reader has stopped) gets what it takes in time.
  write_own_by_deadline(g_terminal.fd, kTerminalEmergencyRestore);
  set_modes(g_terminal.fd, TCSANOW, g_terminal.saved);
}

void terminal_at_exit() {
  start_handler_deadline();
  terminal_last_words(0);
}

// Async-signal-safe: noted for the view, which acts on it in its own time.
void note_terminal_signal(int signal_number) {
  switch (signal_number) {
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      g_terminal.stop_signal.store(signal_number);
      g_terminal.events.fetch_or(terminal_event::stop);
      break;
    case SIGCONT:
      // As the system drops the stop signals still pending when a job is continued, a stop
      // noted before the continue is not acted on after it.
      g_terminal.events.fetch_and(~terminal_event::stop);
      g_terminal.events.fetch_or(terminal_event::continued);
      break;
    case SIGWINCH: g_terminal.events.fetch_or(terminal_event::resized); break;
    case SIGHUP: g_terminal.hang_up_signal.store(true); break;
    default: break;
  }
  wake_drawing(g_terminal.wake_fd.load());
}

bool Tty::standard_output_in_foreground() {
  // Standard output is the terminal that controls this session, and this process is in its
  // foreground group.
  return isatty(STDOUT_FILENO) && tcgetsid(STDOUT_FILENO) == getsid(0) &&
         tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

std::unique_ptr<Tty> Tty::open_controlling_terminal() {
  if (!standard_output_in_foreground()) return nullptr;
  // Opened afresh for reading too: standard output may be open for writing only.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return on_terminal(fd);
}

std::unique_ptr<Tty> Tty::on_terminal(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Tty>(new Tty(fd, settings));
}

Tty::~Tty() {
  if (taken_) {
    // The run ended without finishing the console: put back at least the modes.
    write(kTerminalEmergencyRestore);
    end_take_over();
  }
  g_terminal.wake_fd.store(-1);
  for (const int fd : {wake_read_, wake_write_}) {
    if (fd >= 0) ::close(fd);
  }
  ::close(fd_);
}

void Tty::take_over() {
  raw_ = saved_;
  raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
  // Without the pipe (no descriptor left) the drawing thread looks again now and then instead.
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_ = pipe_ends[0];
    wake_write_ = pipe_ends[1];
    g_terminal.wake_fd.store(wake_write_);
  }
  // Published to the handlers by `armed`, which take_modes sets.
  g_terminal.fd = fd_;
  g_terminal.saved = saved_;
  taken_ = true;
  take_modes();
}

void Tty::take_modes() {
  g_terminal.armed.store(true);
  set_modes(fd_, TCSANOW, raw_);
}

void Tty::release_modes() {
  set_modes(fd_, TCSADRAIN, saved_);
  g_terminal.armed.store(false);
}

void Tty::end_take_over() {
  if (!taken_) return;
  release_modes();
  release_terminal_signals();
  taken_ = false;
  if (after_given_back_) after_given_back_();
}

unsigned Tty::take_events() {
  // A plain load first: this is asked at every draw.
  return g_terminal.events.load(std::memory_order_relaxed) == 0 ? 0 : g_terminal.events.exchange(0);
}

bool Tty::in_foreground() { return tcgetpgrp(fd_) == getpgrp(); }

// With the signal that asked for it: the shell tells a stop for the terminal's input or output
// as such.
void Tty::stop_job() { stop_this_process(g_terminal.stop_signal.exchange(SIGTSTP)); }

// As the terminal itself stops a background job that writes to it.
void Tty::stop_in_background() { stop_this_process(SIGTTOU); }

void Tty::wait(int timeout_ms) {
  if (wake_read_ < 0) {
    ::poll(nullptr, 0, timeout_ms < 0 || timeout_ms > 100 ? 100 : timeout_ms);
    return;
  }
  pollfd woken{wake_read_, POLLIN, 0};
  if (::poll(&woken, 1, timeout_ms) > 0) {
    char bytes[64];
    while (::read(wake_read_, bytes, sizeof bytes) > 0) {
    }
  }
}

void Tty::wake() { wake_drawing(wake_write_); }

std::thread Tty::start(std::function<void()> draw) {
  // The new thread begins with the mask of the thread that makes it.
  const sigset_t blocked = signals_a_platform_thread_blocks();
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, &blocked, &mask);
  try {
    std::thread thread(std::move(draw));
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    throw;
  }
}

bool Tty::hung_up() const { return hung_up_ || g_terminal.hang_up_signal.load(); }

bool Tty::size(int& rows, int& columns) {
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
  // A write from the background (the job put there a moment ago, TOSTOP set) does not stop the
  // job here, with the video's lock held: the view stops it at its next draw.
  const TerminalStopsHeld held;
  g_terminal.writes_under_way.fetch_add(1);
  while (!bytes.empty() && !gone_.load(std::memory_order_relaxed) &&
         !g_terminal.given_back.load()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      gone_.store(true);  // hung up: the run goes on without a screen
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  g_terminal.writes_under_way.fetch_sub(1);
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
    // SIGTTIN interrupts a read from the background: no key now, and the view stops the job.
    if (n < 0 && errno == EINTR) return;
    // With VMIN and VTIME 0, no key waiting reads as 0 bytes; an error means a hang-up (EIO),
    // or a background job whose reads the terminal refuses.
    if (n < 0 && errno != EAGAIN) hung_up_ = true;
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buffer) return;
  }
}

void Tty::wait_for_input(int timeout_ms) {
  if (!typed_ahead_.empty() || hung_up()) return;
  pollfd wait{fd_, POLLIN, 0};
  // A terminal that hung up is always ready: its end is the end of the keyboard, not a key.
  if (poll(&wait, 1, timeout_ms) > 0 && (wait.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    hung_up_ = true;
  }
}

}  // namespace bw::platform
