#pragma once
// Host errors (errno values) brought onto the program's system error codes (base/status.h).
#include "base/status.h"

namespace bw::platform {

enum class Direction { read, write, other };

// ENOSPC and EDQUOT are not failures of a write here: the write that meets them is reported as
// short, which the channel takes as a full disk.
Status status_from_errno(int err, Direction direction);

}  // namespace bw::platform
