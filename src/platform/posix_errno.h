#pragma once
// Host errors (errno values) brought onto the program's system error codes (base/status.h),
// and the system's own words for them, for a hint.
#include <string>

#include "base/status.h"

namespace bw::platform {

enum class Direction { read, write, other };

// ENOSPC and EDQUOT are not failures of a write here: the write that meets them is reported as
// short, which the channel takes as a full disk.
Status status_from_errno(int err, Direction direction);

// The system's words for an errno value, in lower case: "permission denied", "no such file or
// directory". The C library's untranslated text, so that a hint reads the same everywhere.
std::string errno_words(int err);

// status_from_errno, with the system's words as its hint.
Status errno_status(int err, Direction direction);

}  // namespace bw::platform
