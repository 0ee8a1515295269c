#pragma once
// A host service's outcome as a failing test shows it.
#include <ostream>

#include "base/status.h"

namespace bw {

inline void PrintTo(const Status& status, std::ostream* out) {
  *out << "{failed " << status.failed << ", system " << status.system_code << ", device "
       << status.device_error << ", full " << status.medium_full << "}";
}

}  // namespace bw
