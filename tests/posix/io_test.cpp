#include "posix/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "posix/file_system.h"
#include "status_print.h"

namespace bw::platform {
namespace {

// A pipe left non-blocking by whoever shares it, full when the write begins; its reader starts
// taking bytes a moment later. Every writer of the program waits for room rather than fail.
TEST(WritesWaitForRoom, InAFullNonBlockingPipe) {
  const struct {
    const char* what;
    int stream;  // the standard stream the pipe stands in for, or -1 for a file's handle
    std::function<Status(int fd, const std::string& bytes)> write;
  } cases[] = {
      {"standard output", STDOUT_FILENO,
       [](int, const std::string& bytes) { return write_standard_output(bytes); }},
      {"standard error", STDERR_FILENO,
       [](int, const std::string& bytes) { return write_standard_error(bytes); }},
      {"a report file", -1,
       [](int fd, const std::string& bytes) {
         PosixFiles files;
         std::size_t written = 0;
         const Status status = files.write(fd, bytes.data(), bytes.size(), written);
         return written == bytes.size() ? status : Status::full();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      continue;
    }
    EXPECT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::string filling;
    for (char block[4096] = {}; ::write(ends[1], block, sizeof block) > 0;) {
      filling.append(sizeof block, '\0');
    }
    std::string got;
    std::thread reader([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      char block[4096];
      for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) {
        got.append(block, static_cast<std::size_t>(n));
      }
    });
    const std::string bytes(100000, 'x');
    const int saved = c.stream < 0 ? -1 : ::dup(c.stream);
    if (c.stream >= 0) ::dup2(ends[1], c.stream);
    const Status written = c.write(c.stream < 0 ? ends[1] : c.stream, bytes);
    if (c.stream >= 0) {
      ::dup2(saved, c.stream);
      ::close(saved);
    }
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(written, Status::ok());
    EXPECT_EQ(got.size(), filling.size() + bytes.size());
    EXPECT_TRUE(got == filling + bytes);
  }
}

}  // namespace
}  // namespace bw::platform
