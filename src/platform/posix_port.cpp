#include "platform/posix_port.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace bw::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe whose reader has gone raises SIGPIPE, which would end the whole program: on a pipe
// the signal is held back for the write and dropped, so the write just fails with EPIPE.
ssize_t write_once(int fd, const void* data, std::size_t size, bool guard_sigpipe) {
  if (!guard_sigpipe) return ::write(fd, data, size);
  sigset_t pipe_only, previous, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const ssize_t n = ::write(fd, data, size);
  const int err = errno;
  if (n < 0 && err == EPIPE && !already_pending) {
    const timespec no_wait{};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = err;
  return n;
}

}  // namespace

PortDevice port_device(const char* kind, int port, const char* fallback_prefix) {
  PortDevice device{std::string("BWLOGSUM_") + kind + std::to_string(port), {}, false, {}};
  if (const char* path = std::getenv(device.variable.c_str()); path && *path) {
    device.device = path;
    device.from_variable = true;
  } else {
    device.device = fallback_prefix + std::to_string(port - 1);
  }
  return device;
}

std::chrono::milliseconds port_time_out() {
  const char* value = std::getenv("BWLOGSUM_PORT_TIMEOUT");
  if (value == nullptr) return kPortTimeOut;
  // Whole seconds, then up to three decimals; anything else is not a time-out.
  const std::string_view text(value);
  // Without a point this is the text's length, which makes `whole` the entire text and leaves
  // `decimals` empty.
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = text.substr(std::min(point + 1, text.size()));
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Refuses ".5", "5." and "1.2345". At most four digits and three decimals keep the sum below ten
  // million, so it cannot overflow a long.
  if (whole.empty() || whole.size() > 4 || decimals.size() > 3 || !digits(whole) ||
      !digits(decimals) || (point < text.size() && decimals.empty())) {
    return kPortTimeOut;
  }
  long milliseconds = 0;
  for (const char digit : whole) milliseconds = milliseconds * 10 + (digit - '0');
  // For "2.5" the digits give 25 and the scale drops to 100, which makes 2500 milliseconds.
  long scale = 1000;
  for (const char digit : decimals) {
    milliseconds = milliseconds * 10 + (digit - '0');
    scale /= 10;
  }
  milliseconds *= scale;
  constexpr long kAnHour = 3600L * 1000;
  // "0" and "3600.001" pass the digit checks and are turned down here.
  if (milliseconds < 1 || milliseconds > kAnHour) return kPortTimeOut;
  return std::chrono::milliseconds(milliseconds);
}

bool may_raise_sigpipe(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
  // A program that ignores the signal needs no guard at each write.
  struct sigaction pipe_action {};
  return ::sigaction(SIGPIPE, nullptr, &pipe_action) != 0 || pipe_action.sa_handler != SIG_IGN;
}

Sent send_all(int fd, std::string_view bytes, bool guard_sigpipe,
              std::chrono::milliseconds time_out, std::size_t& taken, int& refusal) {
  taken = 0;
  bool stalled = false;                       // poll said ready, yet the device took nothing
  std::optional<Clock::time_point> deadline;  // read only once the device keeps bytes waiting
  while (taken < bytes.size()) {
    const ssize_t n = write_once(fd, bytes.data() + taken, bytes.size() - taken, guard_sigpipe);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      stalled = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      refusal = errno;
      return Sent::refused;
    }
    if (!deadline) deadline = Clock::now() + time_out;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return Sent::timed_out;
    // Some devices (the parallel port among them) always poll ready: do not spin on them.
    if (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pollfd wait{fd, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    stalled = ready > 0;
  }
  return Sent::all;
}

}  // namespace bw::platform
