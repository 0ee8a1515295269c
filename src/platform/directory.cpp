/*
 * Walks a directory stream to its end or the first failure, closing it either way.
 */
#include "platform/directory.h"

#include <dirent.h>

#include <cerrno>
#include <memory>

namespace bw::platform {

Status each_entry(const std::string& directory,
                  const std::function<Status(int directory_fd, const char* name)>& visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return status_from_errno(errno, Direction::read);
  for (;;) {
    // An errno left over from `visit` would make the normal end look like a failure.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    // `visit` must copy a name it keeps; "." and ".." are passed too.
    if (const Status seen = visit(::dirfd(dir.get()), entry->d_name); seen.failed) return seen;
  }
  // readdir tells its end from its failure only by errno.
  if (errno != 0) return status_from_errno(errno, Direction::read);
  return Status::ok();
}

}  // namespace bw::platform
