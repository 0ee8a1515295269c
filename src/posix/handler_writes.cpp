#include "posix/handler_writes.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "posix/signal_state.h"

namespace bw::platform {

namespace {

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int left_ms() {
  const std::int64_t left = g_signal_state.deadline.at_ms.load() - now_ms();
  return left > 0 ? static_cast<int>(left) : 0;
}

enum class Way { write, send };

// On a non-blocking descriptor: whatever room comes by the deadline.
void write_non_blocking(int fd, std::string_view bytes, Way way) {
  while (!bytes.empty()) {
    const ssize_t n = way == Way::send
                          ? ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd, POLLOUT, 0};
      if (::poll(&room, 1, left_ms()) <= 0) return;
      continue;
    }
    return;  // nobody takes it any more: a closed pipe, a terminal that hung up
  }
}

// On a descriptor whose writes block: a piece at a time, each only once there is room for it.
void write_in_pieces(int fd, std::string_view bytes, std::size_t piece) {
  while (!bytes.empty()) {
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, left_ms()) <= 0 || (room.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      return;
    }
    const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), piece));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// "/proc/self/fd/" and the descriptor's number.
void descriptor_path(int fd, char (&path)[40]) {
  constexpr std::string_view kPrefix = "/proc/self/fd/";
  std::copy(kPrefix.begin(), kPrefix.end(), path);
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(fd); count == 0 || value > 0; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  char* at = path + kPrefix.size();
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
}

}  // namespace

void start_handler_deadline() {
  g_signal_state.deadline.at_ms.store(now_ms() + kHandlerDeadlineMilliseconds);
}

void write_by_deadline(int fd, std::string_view bytes) {
  struct stat info;
  if (fd < 0 || bytes.empty() || ::fstat(fd, &info) != 0) return;
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return;
  }
  if (S_ISSOCK(info.st_mode)) {
    write_non_blocking(fd, bytes, Way::send);
    return;
  }
  // A pipe, a FIFO or a terminal, opened anew: its own description may be non-blocking.
  char path[40];
  descriptor_path(fd, path);
  const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    write_non_blocking(own, bytes, Way::write);
    ::close(own);
    return;
  }
  if (errno == ENXIO) return;  // a FIFO that nobody reads any more
  // No descriptor to be had: pieces that fit in what the pipe or terminal has room for.
  write_in_pieces(fd, bytes, S_ISFIFO(info.st_mode) ? PIPE_BUF : 256);
}

void write_own_by_deadline(int fd, std::string_view bytes) {
  if (fd < 0 || bytes.empty()) return;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  write_non_blocking(fd, bytes, Way::write);
}

}  // namespace bw::platform
