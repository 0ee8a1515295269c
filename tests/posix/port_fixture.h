#pragma once
// What the tests of the printer and the serial ports share: a scratch directory, a
// pseudo-terminal for a line (bw::testing::PtyLine), and reading what arrived.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "posix/signals.h"
#include "process.h"
#include "pty_line.h"

namespace bw::platform::testing {

namespace fs = std::filesystem;

// Whatever arrives on `fd` until `want` bytes came or nothing more comes for a while.
inline std::string drain(int fd, std::size_t want) {
  std::string got;
  char buffer[4096];
  while (got.size() < want) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 2000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A scratch directory for the ports' host files, and the ports' variables unset after each test.
// A pipe whose reader has gone refuses the bytes, as it does in the program, whose host ignores
// SIGPIPE from its start.
class PortFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ignore_pipe_and_file_size_signals(); }
  void TearDown() override {
    for (const char* name : {"BWLOGSUM_LPT1", "BWLOGSUM_LPT2", "BWLOGSUM_COM1"}) ::unsetenv(name);
  }
  static void point(const char* variable, const std::string& path) {
    ::setenv(variable, path.c_str(), 1);
  }

  bw::testing::ScratchDir scratch_;
};

}  // namespace bw::platform::testing
