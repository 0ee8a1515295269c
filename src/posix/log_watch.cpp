#include "posix/log_watch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/log_names.h"
#include "posix/signal_state.h"

namespace bw::platform {

namespace {

// What the stop line's words are made of, and the order in which each side touches them:
// signal_state.h.
LogWatchState& g_watch = g_signal_state.log_watch;

// The words for a log that keeps its name.
void set_kept(FixedText& words, std::string_view log) { words.set({log, " keeps its name"}); }

// Made as the program starts, before any handler can read them.
[[maybe_unused]] const bool g_kept_at_start_made =
    (set_kept(g_watch.kept_at_start, kLogName), true);

// A path kept for the handler: cut to leave room for its NUL, which fstatat needs.
void set_path(FixedText& text, const std::string& path) {
  text.set({std::string_view(path).substr(0, kLogWordsRoom - 1)});
  text.bytes[text.length] = '\0';
}

bool is_the_file_read(const FixedText& path) {
  struct stat info;
  if (path.length == 0 || ::fstatat(AT_FDCWD, path.bytes, &info, 0) != 0) return false;
  return static_cast<std::uint64_t>(info.st_dev) == g_watch.device.load() &&
         static_cast<std::uint64_t>(info.st_ino) == g_watch.inode.load();
}

}  // namespace

void watch_log_names(std::string_view log, const std::string& log_path, std::string_view archive,
                     const std::string& archive_path) {
  const int spare = g_watch.in_use.load() == 0 ? 1 : 0;
  LogWatchState::Watched& next = g_watch.watched[spare];
  set_path(next.log_path, log_path);
  set_path(next.archive_path, archive_path);
  set_kept(next.kept, log);
  next.renamed.set({log, " is now ", archive});
  if (archive.empty()) {
    next.neither.set({"the log it read is no longer ", log});
  } else {
    next.neither.set({"the log it read is under neither ", log, " nor ", archive});
  }
  g_watch.in_use.store(spare);
}

void watch_standard_input() {
  const int spare = g_watch.in_use.load() == 0 ? 1 : 0;
  LogWatchState::Watched& next = g_watch.watched[spare];
  set_path(next.log_path, {});
  set_path(next.archive_path, {});
  next.kept.set({"the log was standard input, and nothing was renamed"});
  g_watch.in_use.store(spare);
}

void watch_log_file(std::uint64_t device, std::uint64_t inode) {
  g_watch.read_known.store(false);
  g_watch.device.store(device);
  g_watch.inode.store(inode);
  g_watch.read_known.store(true);
}

std::string_view log_state_words() {
  const int in_use = g_watch.in_use.load();
  if (in_use < 0) return g_watch.kept_at_start.view();
  const LogWatchState::Watched& watched = g_watch.watched[in_use];
  // Standard input: no name to look at.
  if (watched.log_path.length == 0) return watched.kept.view();
  // Nothing has been read, so nothing can have been renamed.
  if (!g_watch.read_known.load() || is_the_file_read(watched.log_path)) return watched.kept.view();
  if (is_the_file_read(watched.archive_path)) return watched.renamed.view();
  return watched.neither.view();
}

}  // namespace bw::platform
