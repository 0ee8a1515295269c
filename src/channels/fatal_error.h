#pragma once
#include "base/failure.h"
#include "channels/console.h"

namespace bw {

// Light grey on black, a line end, "Error", the number and the location as printed numbers,
// and no line end after it.
void report_fatal_error(Console& console, const Failure& failure);

}  // namespace bw
