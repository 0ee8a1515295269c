#include "platform/posix_errno.h"

#include <cerrno>

namespace bw::platform {

// The one table that brings host failures onto the system codes. ENOENT for a missing
// directory of the path (system code 3) is told apart by the name resolver, which knows it.
Status status_from_errno(int err, Direction direction) {
  switch (err) {
    case ENOENT: return Status::system(system_code::file_not_found);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return Status::system(system_code::path_not_found);
    case EMFILE:
    case ENFILE: return Status::system(system_code::too_many_open_files);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    // Writes take these as a short count; a create or rename that meets them found the
    // directory full, which a DOS drive refuses as access denied.
    case ENOSPC:
    case EDQUOT: return Status::system(system_code::access_denied);
    case EXDEV: return Status::system(system_code::not_same_device);
    case ENOMEM: return Status::system(system_code::insufficient_memory);
    case EROFS: return Status::device(device_code::write_protected);
    case ENOMEDIUM: return Status::device(device_code::not_ready);
    case EIO:
      return Status::device(direction == Direction::write ? device_code::write_fault
                                                          : device_code::read_fault);
    default: return Status::system(0);
  }
}

}  // namespace bw::platform
