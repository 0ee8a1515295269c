/*
 * Pins down how a host errno becomes the program's Status, and which words go with it as a hint.
 * One table covers the codes, with the direction of the transfer as a second input; the other test
 * covers the text and a status that carries it.
 */
#include "posix/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "status_print.h"

namespace bw::platform {
namespace {

// Several errno values share one code, as EMFILE and ENFILE both give system 4. EIO is the value
// listed in both directions: device 10 for a write, 11 for a read.
TEST(StatusFromErrno, HostFailuresMeetTheSystemCodes) {
  const struct {
    int err;
    Direction direction;
    Status expected;
  } cases[] = {
      {ENOENT, Direction::read, Status::system(2)},
      {ENOTDIR, Direction::other, Status::system(3)},
      {ENAMETOOLONG, Direction::other, Status::system(3)},
      {EMFILE, Direction::read, Status::system(4)},
      {ENFILE, Direction::write, Status::system(4)},
      {EACCES, Direction::write, Status::system(5)},
      {EPERM, Direction::other, Status::system(5)},
      {EISDIR, Direction::write, Status::system(5)},
      {ETXTBSY, Direction::write, Status::system(5)},
      {EEXIST, Direction::other, Status::system(5)},
      {ENOSPC, Direction::other, Status::system(5)},  // a full directory at a create
      {ENOMEM, Direction::read, Status::system(8)},
      {EXDEV, Direction::other, Status::system(17)},
      {EROFS, Direction::write, Status::device(0)},
      {ENOMEDIUM, Direction::read, Status::device(2)},
      {EIO, Direction::write, Status::device(10)},
      {EIO, Direction::read, Status::device(11)},
      {EBADF, Direction::read, Status::system(0)},
  };
  for (const auto& c : cases) EXPECT_EQ(status_from_errno(c.err, c.direction), c.expected) << c.err;
}

// The system's words, untranslated and in lower case, for a hint; the status with them.
TEST(StatusFromErrno, TheSystemsWordsForAHint) {
  // An errno the system has no text for, such as 99999, still gives words that hold its number.
  EXPECT_EQ(errno_words(EACCES), "permission denied");
  EXPECT_EQ(errno_words(ENOENT), "no such file or directory");
  EXPECT_EQ(errno_words(EROFS), "read-only file system");
  EXPECT_EQ(errno_words(99999), "system error 99999");
  const Status status = errno_status(EMFILE, Direction::read);
  EXPECT_EQ(status, Status::system(4));
  EXPECT_EQ(status.hint.words(), "too many open files");
}

}  // namespace
}  // namespace bw::platform
