#include "posix/handler_writes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace bw::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Both ends of what a dying run may write to: the end it writes to, and the end the test reads.
struct Ends {
  int write = -1;
  int read = -1;
  std::vector<int> others;  // held open until the row ends
  ~Ends() {
    for (const int fd : others) ::close(fd);
    for (const int fd : {write, read}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

void set_non_blocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// What the read end holds now, without waiting.
std::string waiting_at(int fd) {
  set_non_blocking(fd, true);
  std::string got;
  char block[4096];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
    got.append(block, static_cast<std::size_t>(n));
  return got;
}

// Fills the write end until it takes nothing more, leaving its flags as they were. A pty's
// bytes move on to its other side a moment after the write, which makes room again: it is
// full once a round a little later takes nothing.
void fill(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, '.');
  for (bool took = true; took;) {
    took = false;
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      while (::write(fd, block.data(), size) > 0) took = true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
  ::fcntl(fd, F_SETFL, flags);
}

// Every descriptor up to the limit taken, so that the write cannot open a description of its
// own; given back when the row ends.
class NoDescriptorFree {
 public:
  NoDescriptorFree() {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    int highest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    taken_.push_back(highest);
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(highest + 1);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  ~NoDescriptorFree() {
    for (const int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &before_);
  }
  NoDescriptorFree(const NoDescriptorFree&) = delete;
  NoDescriptorFree& operator=(const NoDescriptorFree&) = delete;

 private:
  rlimit before_{};
  std::vector<int> taken_;
};

enum class Kind { pipe, fifo, pty, socket, file };

// The ends of a kind; false when this machine cannot make it.
bool make(Kind kind, Ends& ends, const bw::testing::ScratchDir& dir) {
  int pair[2];
  switch (kind) {
    case Kind::pipe:
      if (::pipe2(pair, O_CLOEXEC) != 0) return false;
      ends.read = pair[0];
      ends.write = pair[1];
      return true;
    case Kind::fifo: {
      const std::string path = (dir / "fifo").string();
      if (::mkfifo(path.c_str(), 0600) != 0) return false;
      ends.read = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ends.write = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      return ends.read >= 0 && ends.write >= 0;
    }
    case Kind::pty: {
      if (::openpty(&ends.read, &ends.write, nullptr, nullptr, nullptr) != 0) return false;
      termios raw{};
      ::tcgetattr(ends.write, &raw);
      ::cfmakeraw(&raw);  // the bytes as written, a line end included
      ::tcsetattr(ends.write, TCSANOW, &raw);
      return true;
    }
    case Kind::socket:
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
      ends.write = pair[0];
      ends.read = pair[1];
      return true;
    case Kind::file: {
      const std::string path = (dir / "file").string();
      ends.write = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      ends.read = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      return ends.read >= 0 && ends.write >= 0;
    }
  }
  return false;
}

// A handler's write on each kind of descriptor: it comes back by the deadline, leaves the
// description it shares with other processes as it found it (blocking or not), and where
// there is room everything arrives.
TEST(HandlerWrites, AWriteEndsByTheDeadlineLeavesTheFlagsAndDeliversWhereThereIsRoom) {
  const struct {
    const char* what;
    Kind kind;
    bool non_blocking;  // the shared description's O_NONBLOCK, before and after
    bool full;          // nothing more fits: nothing of the words arrives
    bool no_descriptor_free = false;
  } cases[] = {
      {"a pipe", Kind::pipe, false, false},
      {"a non-blocking pipe", Kind::pipe, true, false},
      {"a full pipe", Kind::pipe, false, true},
      {"a full pipe, no descriptor free", Kind::pipe, false, true, true},
      {"a non-blocking FIFO", Kind::fifo, true, false},
      {"a pty", Kind::pty, false, false},
      {"a pty that takes nothing", Kind::pty, false, true},
      {"a socket", Kind::socket, false, false},
      {"a full socket", Kind::socket, false, true},
      {"a regular file", Kind::file, false, false},
  };
  // More than a pipe's atomic write, less than any of them holds.
  std::string words;
  while (words.size() < 3000) words += "bwlogsum: stopped by SIGTERM; BW.LOG keeps its name\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bw::testing::ScratchDir dir;
    Ends ends;
    if (!make(c.kind, ends, dir)) {
      ADD_FAILURE() << "could not be made";
      continue;
    }
    set_non_blocking(ends.write, c.non_blocking);
    if (c.full) fill(ends.write);
    const int flags = ::fcntl(ends.write, F_GETFL);

    Clock::time_point started, ended;
    {
      std::optional<NoDescriptorFree> taken;
      if (c.no_descriptor_free) taken.emplace();
      started = Clock::now();
      start_handler_deadline();
      write_by_deadline(ends.write, words);
      ended = Clock::now();
    }
    EXPECT_LT(ended - started, milliseconds(kHandlerDeadlineMilliseconds + 200));
    EXPECT_EQ(::fcntl(ends.write, F_GETFL), flags) << "the shared description's flags";
    const std::string arrived = waiting_at(ends.read);
    if (c.full) {
      EXPECT_GE(ended - started, milliseconds(kHandlerDeadlineMilliseconds - 50))
          << "gave up early";
      EXPECT_EQ(arrived.find("stopped by"), std::string::npos) << "more than the room";
    } else {
      EXPECT_EQ(arrived, words);
    }
  }
}

}  // namespace
}  // namespace bw::platform
