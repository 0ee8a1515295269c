#include "posix/errors.h"

#include <cerrno>
#include <cstring>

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
    // A create or rename that meets these found the directory full, which a DOS drive refuses
    // as access denied.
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

bool means_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

std::string errno_words(int err) {
  const char* text = ::strerrordesc_np(err);
  std::string words = text ? text : "system error " + std::to_string(err);
  // "Permission denied" reads as "permission denied" after the program's own words.
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') {
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  }
  return words;
}

Hint errno_hint(int err) {
  return Hint::made([err] { return errno_words(err); });
}

Status errno_status(int err, Direction direction) {
  return status_from_errno(err, direction).told(errno_hint(err));
}

}  // namespace bw::platform
