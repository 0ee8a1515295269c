/*
 * Wraps directory reading, opening, closing and writing so that interrupted calls and errno values
 * are handled in one place. Both standard-stream writers go through write_all, which turns the
 * errno from write_fully into a Status. Nothing is kept between calls.
 */
#include "posix/io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>

#include "posix/errors.h"

namespace bw::platform {

// The descriptor and the name belong to the open directory stream, so visit must neither close the
// one nor keep either after returning. The entries "." and ".." are passed on too.
Status each_entry(const std::string& directory,
                  const std::function<Status(int directory_fd, const char* name)>& visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return errno_status(errno, Direction::read);
  for (;;) {
    // Cleared on every turn: an errno left by visit would make the normal end look like a failed
    // read.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    if (Status seen = visit(::dirfd(dir.get()), entry->d_name); seen.failed) return seen;
  }
  // readdir tells its end from its failure only by errno.
  if (errno != 0) return errno_status(errno, Direction::read);
  return Status::ok();
}

std::string directory_words(const std::string& directory) {
  if (directory != ".") return "the directory " + directory;
  char path[PATH_MAX];
  if (::getcwd(path, sizeof path) == nullptr) return "the current directory";
  return std::string("the current directory, ") + path;
}

int open_retrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

Status close_descriptor(int& fd) {
  if (fd < 0) return Status::ok();
  const int closing = fd;
  // Set whatever close returns, so a second call does nothing and reports success.
  fd = -1;
  if (::close(closing) == 0 || errno == EINTR) return Status::ok();
  const int err = errno;
  if (means_full(err)) {
    return Status::full().told(errno_hint(err));
  }
  return errno_status(err, Direction::write);
}

int write_fully(int fd, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return ENOSPC;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Waits without a time limit. The result can be ignored, as the loop writes again anyway:
      // with 4 of 10 bytes taken, it offers the last 6.
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, -1);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

namespace {

Status write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  const int err = write_fully(fd, bytes.data(), bytes.size(), written);
  // Nobody reading any more is not the program's failure.
  if (err == 0 || err == EPIPE) return Status::ok();
  if (means_full(err)) return Status::full();
  return status_from_errno(err, Direction::write);
}

}  // namespace

Status write_standard_output(std::string_view bytes) { return write_all(STDOUT_FILENO, bytes); }

Status write_standard_error(std::string_view bytes) { return write_all(STDERR_FILENO, bytes); }

}  // namespace bw::platform
