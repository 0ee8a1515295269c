#include "posix/transcript.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/transcript_view.h"
#include "posix/handler_writes.h"
#include "posix/log_watch.h"
#include "posix/signal_state.h"
#include "posix/signals.h"

namespace bw::platform {

namespace {

// The transcript's part of what the handlers touch, and the order in which each side touches
// it: signal_state.h.
TranscriptState& g_transcript = g_signal_state.transcript;

// The most of the clause that the stop line takes; the log's words take at most kLogWordsRoom.
constexpr std::size_t kStopClauseRoom = 100;

// On the program's own thread, which waits for its reader: standard output may have been left
// non-blocking by whoever shares it, and is then waited for.
void send_held() {
  while (!g_transcript.stopped.load()) {
    const std::size_t sent = g_transcript.sent.load();
    const std::size_t held = g_transcript.held.load();
    if (sent >= held) return;
    const ssize_t n = ::write(g_transcript.stream.load(), g_transcript.block + sent, held - sent);
    if (n > 0) {
      g_transcript.sent.store(sent + static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{g_transcript.stream.load(), POLLOUT, 0};
      ::poll(&room, 1, -1);
    } else {
      g_transcript.stopped.store(true);  // EPIPE, ENOSPC, EFBIG, EIO, ...
    }
  }
}

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

}  // namespace

void send_transcript_to_standard_error() { g_transcript.stream.store(STDERR_FILENO); }

void hold_transcript(std::string_view bytes) {
  while (!bytes.empty() && !g_transcript.stopped.load()) {
    const std::size_t held = g_transcript.held.load();
    const std::size_t n = std::min(bytes.size(), kTranscriptBlock - held);
    std::memcpy(g_transcript.block + held, bytes.data(), n);
    g_transcript.held.store(held + n);
    bytes.remove_prefix(n);
    if (held + n == kTranscriptBlock) write_held_transcript();
  }
}

void write_held_transcript() {
  send_held();
  // Emptied in this order, a handler in between finds nothing left to write.
  g_transcript.held.store(0);
  g_transcript.sent.store(0);
}

void show_screen_on_signal(const Frame* frame) {
  // Put once here, so that the handler's rows find their table of glyphs made.
  if (frame) put_transcript_rows(*frame, g_transcript.screen_bytes);
  g_transcript.screen.store(frame);
}

void set_stop_clause(const char* words) { g_transcript.stop_clause.store(words); }

void transcript_last_words(int signal_number) {
  if (!g_transcript.stopped.load()) {
    const std::size_t sent = g_transcript.sent.load();
    const std::size_t held = g_transcript.held.load();
    const int stream = g_transcript.stream.load();
    if (held > sent) write_by_deadline(stream, {g_transcript.block + sent, held - sent});
    if (const Frame* screen = g_transcript.screen.load()) {
      write_by_deadline(stream, {g_transcript.screen_bytes,
                                 put_transcript_rows(*screen, g_transcript.screen_bytes)});
    }
  }
  // Last, so that it follows the transcript where both reach one reader (a cron mail).
  char* at = put(g_transcript.stop_line, "bwlogsum: stopped by ");
  at = put(at, signal_name(signal_number));
  if (const char* clause = g_transcript.stop_clause.load()) {
    at = put(at, "; ");
    at = put(at, std::string_view(clause).substr(0, kStopClauseRoom));
  }
  at = put(at, "; ");
  at = put(at, log_state_words());
  *at++ = '\n';
  write_by_deadline(STDERR_FILENO, {g_transcript.stop_line,
                                    static_cast<std::size_t>(at - g_transcript.stop_line)});
}

}  // namespace bw::platform
