#include "posix/port.h"

#include <poll.h>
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
  const std::size_t point = std::min(text.find('.'), text.size());
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = text.substr(std::min(point + 1, text.size()));
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() || whole.size() > 4 || decimals.size() > 3 || !digits(whole) ||
      !digits(decimals) || (point < text.size() && decimals.empty())) {
    return kPortTimeOut;
  }
  long milliseconds = 0;
  for (const char digit : whole) milliseconds = milliseconds * 10 + (digit - '0');
  long scale = 1000;
  for (const char digit : decimals) {
    milliseconds = milliseconds * 10 + (digit - '0');
    scale /= 10;
  }
  milliseconds *= scale;
  constexpr long kAnHour = 3600L * 1000;
  if (milliseconds < 1 || milliseconds > kAnHour) return kPortTimeOut;
  return std::chrono::milliseconds(milliseconds);
}

Sent send_all(int fd, std::string_view bytes, std::chrono::milliseconds time_out,
              std::size_t& taken, int& refusal) {
  taken = 0;
  bool stalled = false;                       // poll said ready, yet the device took nothing
  std::optional<Clock::time_point> deadline;  // read only once the device keeps bytes waiting
  while (taken < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + taken, bytes.size() - taken);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      stalled = false;
      deadline.reset();  // the device took bytes: the time-out starts again at its next wait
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
