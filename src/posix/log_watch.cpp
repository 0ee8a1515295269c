#include "posix/log_watch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace bw::platform {

namespace {

constexpr std::size_t kWordsRoom = 200;

struct Text {
  char bytes[kWordsRoom] = {};
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
  void set(std::initializer_list<std::string_view> parts) {
    length = 0;
    for (const std::string_view part : parts) {
      const std::size_t n = std::min(part.size(), kWordsRoom - length);
      std::memcpy(bytes + length, part.data(), n);
      length += n;
    }
  }
};

// One set of names, paths and words; written whole by the program's thread before it is put in
// use, and only read by a handler afterwards.
struct Watched {
  Text log_path, archive_path;  // host paths, each ended by a NUL within its room
  Text kept, renamed, neither;
};

// Two sets: the program's thread fills the one not in use and then switches, so that a handler
// always finds a whole one. Before the first is filled none is in use.
Watched g_watched[2];
std::atomic<int> g_in_use{-1};
// The file read: its device and inode are written before `g_read_known` is set, and it is
// cleared before they are written again.
std::atomic<std::uint64_t> g_device{0};
std::atomic<std::uint64_t> g_inode{0};
std::atomic<bool> g_read_known{false};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::string_view kKeptAtStart = "BW.LOG keeps its name";

// A path kept for the handler: cut to leave room for its NUL, which fstatat needs.
void set_path(Text& text, const std::string& path) {
  text.set({std::string_view(path).substr(0, kWordsRoom - 1)});
  text.bytes[text.length] = '\0';
}

bool is_the_file_read(const Text& path) {
  struct stat info;
  if (path.length == 0 || ::fstatat(AT_FDCWD, path.bytes, &info, 0) != 0) return false;
  return static_cast<std::uint64_t>(info.st_dev) == g_device.load() &&
         static_cast<std::uint64_t>(info.st_ino) == g_inode.load();
}

}  // namespace

void watch_log_names(std::string_view log, const std::string& log_path, std::string_view archive,
                     const std::string& archive_path) {
  const int spare = g_in_use.load() == 0 ? 1 : 0;
  Watched& next = g_watched[spare];
  set_path(next.log_path, log_path);
  set_path(next.archive_path, archive_path);
  next.kept.set({log, " keeps its name"});
  next.renamed.set({log, " is now ", archive});
  next.neither.set({"the log it read is under neither ", log, " nor ", archive});
  g_in_use.store(spare);
}

void watch_log_file(std::uint64_t device, std::uint64_t inode) {
  g_read_known.store(false);
  g_device.store(device);
  g_inode.store(inode);
  g_read_known.store(true);
}

std::string_view log_state_words() {
  const int in_use = g_in_use.load();
  if (in_use < 0) return kKeptAtStart;
  const Watched& watched = g_watched[in_use];
  // Nothing has been read, so nothing can have been renamed.
  if (!g_read_known.load() || is_the_file_read(watched.log_path)) return watched.kept.view();
  if (is_the_file_read(watched.archive_path)) return watched.renamed.view();
  return watched.neither.view();
}

}  // namespace bw::platform
