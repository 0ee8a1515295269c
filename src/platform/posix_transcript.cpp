#include "platform/posix_transcript.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace bw::platform {

namespace {

// Plain static storage that a handler can reach. The counts grow only once their bytes are in
// place, so a handler that interrupts the program's own thread anywhere writes whole bytes.
char g_block[kTranscriptBlock];
std::atomic<std::size_t> g_held{0};  // bytes in the block
std::atomic<std::size_t> g_sent{0};  // of those, bytes written
std::atomic<bool> g_stopped{false};
std::atomic<int> g_stream{STDOUT_FILENO};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// Async-signal-safe: write(2) and poll(2) only. Standard output may have been left
// non-blocking by whoever shares it: then it is waited for.
void send_held() {
  while (!g_stopped.load()) {
    const std::size_t sent = g_sent.load();
    const std::size_t held = g_held.load();
    if (sent >= held) return;
    const ssize_t n = ::write(g_stream.load(), g_block + sent, held - sent);
    if (n > 0) {
      g_sent.store(sent + static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{g_stream.load(), POLLOUT, 0};
      ::poll(&room, 1, -1);
    } else {
      g_stopped.store(true);  // EPIPE, ENOSPC, EIO, ...
    }
  }
}

}  // namespace

void send_transcript_to_standard_error() { g_stream.store(STDERR_FILENO); }

void hold_transcript(std::string_view bytes) {
  while (!bytes.empty() && !g_stopped.load()) {
    const std::size_t held = g_held.load();
    const std::size_t n = std::min(bytes.size(), kTranscriptBlock - held);
    std::memcpy(g_block + held, bytes.data(), n);
    g_held.store(held + n);
    bytes.remove_prefix(n);
    if (held + n == kTranscriptBlock) write_held_transcript();
  }
}

void write_held_transcript() {
  send_held();
  // Emptied in this order, a handler in between finds nothing left to write.
  g_held.store(0);
  g_sent.store(0);
}

void write_held_transcript_in_haste() { send_held(); }

}  // namespace bw::platform
