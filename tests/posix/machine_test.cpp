#include "posix/machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bw::platform {
namespace {

// In a child, since the test closes its own standard descriptors: each closed one is opened on
// /dev/null, an open one is left as it is, and the next file opened lands above them.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnTheNullDevice) {
  struct stat null_device;
  ASSERT_EQ(::stat("/dev/null", &null_device), 0);
  for (const int kept : {-1, 0, 1, 2}) {
    SCOPED_TRACE("kept open: " + std::to_string(kept));
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
      ADD_FAILURE() << "no pipe";
      continue;
    }
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "no fork";
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
      continue;
    }
    if (child == 0) {
      // Each failed check is a bit of the exit status.
      int failures = 0;
      for (int fd = 0; fd <= 2; ++fd) {
        if (fd == kept) {
          ::dup2(pipe_ends[1], fd);
        } else {
          ::close(fd);
        }
      }
      open_standard_descriptors();
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
          failures |= 1 << fd;
          continue;
        }
        const bool null = S_ISCHR(info.st_mode) && info.st_rdev == null_device.st_rdev;
        if (null == (fd == kept)) failures |= 1 << fd;
      }
      if (::open("/dev/null", O_RDONLY) < 3) failures |= 8;
      ::_exit(failures);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      ADD_FAILURE() << "the child did not exit: " << status;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1, 2, 4 for descriptors 0-2, 8 for the next open";
  }
}

}  // namespace
}  // namespace bw::platform
