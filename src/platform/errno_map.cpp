#include <cerrno>

#include "platform/status.h"

namespace bw::platform {

// The one table that brings host failures onto the old system's codes. ENOENT for a missing
// directory of the path (system code 3) is told apart by the name resolver, which knows it.
Status status_from_errno(int err, Direction direction) {
  switch (err) {
    case ENOENT: return Status::system(syscode::file_not_found);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return Status::system(syscode::path_not_found);
    case EMFILE:
    case ENFILE: return Status::system(syscode::too_many_open_files);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    // Writes take these as a short count; a create or rename that meets them found the
    // directory full, which a DOS drive refuses as access denied.
    case ENOSPC:
    case EDQUOT: return Status::system(syscode::access_denied);
    case EXDEV: return Status::system(syscode::not_same_device);
    case ENOMEM: return Status::system(syscode::insufficient_memory);
    case EROFS: return Status::device(deverr::write_protected);
    case ENOMEDIUM: return Status::device(deverr::not_ready);
    case EIO:
      return Status::device(direction == Direction::write ? deverr::write_fault
                                                          : deverr::read_fault);
    default: return Status::system(0);
  }
}

}  // namespace bw::platform
