#include "posix/transcript.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "console/transcript_view.h"
#include "posix/handler_writes.h"
#include "posix/log_watch.h"
#include "posix/signals.h"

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

// The screen, and room to put its rows in.
std::atomic<const Frame*> g_screen{nullptr};
char g_screen_bytes[kTranscriptRowsRoom];
static_assert(std::atomic<const Frame*>::is_always_lock_free);

// The clause of the stop line that comes before what became of the log, or null; words that
// last as long as the program runs.
std::atomic<const char*> g_stop_clause{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
constexpr std::size_t kStopClauseRoom = 100;
// The stop line is put together here: the program's name, the signal's, the clause, the log's
// words (at most 200 bytes).
char g_stop_line[512];

// On the program's own thread, which waits for its reader: standard output may have been left
// non-blocking by whoever shares it, and is then waited for.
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
      g_stopped.store(true);  // EPIPE, ENOSPC, EFBIG, EIO, ...
    }
  }
}

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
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

void show_screen_on_signal(const Frame* frame) {
  // Put once here, so that the handler's rows find their table of glyphs made.
  if (frame) put_transcript_rows(*frame, g_screen_bytes);
  g_screen.store(frame);
}

void set_stop_clause(const char* words) { g_stop_clause.store(words); }

void transcript_last_words(int signal_number) {
  if (!g_stopped.load()) {
    const std::size_t sent = g_sent.load();
    const std::size_t held = g_held.load();
    const int stream = g_stream.load();
    if (held > sent) write_in_haste(stream, {g_block + sent, held - sent});
    if (const Frame* screen = g_screen.load()) {
      write_in_haste(stream, {g_screen_bytes, put_transcript_rows(*screen, g_screen_bytes)});
    }
  }
  // Last, so that it follows the transcript where both reach one reader (a cron mail).
  char* at = put(g_stop_line, "bwlogsum: stopped by ");
  at = put(at, signal_name(signal_number));
  if (const char* clause = g_stop_clause.load()) {
    at = put(at, "; ");
    at = put(at, std::string_view(clause).substr(0, kStopClauseRoom));
  }
  at = put(at, "; ");
  at = put(at, log_state_words());
  *at++ = '\n';
  write_in_haste(STDERR_FILENO, {g_stop_line, static_cast<std::size_t>(at - g_stop_line)});
}

}  // namespace bw::platform
