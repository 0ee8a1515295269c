#pragma once
// Host errors (errno values) brought onto the program's system error codes (base/status.h),
// and the system's own words for them, for a hint.
#include <string>

#include "base/status.h"

namespace bw::platform {

enum class Direction { read, write, other };

// A write that meets a full medium asks means_full first and tells of a full disk; here ENOSPC and
// EDQUOT are what a create or a rename meets.
Status status_from_errno(int err, Direction direction);

// Whether a write that failed with `err` found the medium full: no room left on it, the user's
// quota used up, or a file at the size limit.
bool means_full(int err);

// The system's words for an errno value, in lower case: "permission denied", "no such file or
// directory". The C library's untranslated text, so that a hint reads the same everywhere.
std::string errno_words(int err);

// The system's words for an errno value, as a hint.
Hint errno_hint(int err);

// status_from_errno, with the system's words as its hint.
Status errno_status(int err, Direction direction);

}  // namespace bw::platform
