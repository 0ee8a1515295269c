#pragma once
#include <string>

#include "base/failure.h"
#include "console/console.h"

namespace bw {

// Light grey on black, a line end, "Error", the number and the location as printed numbers,
// and no line end after it.
void report_fatal_error(Console& console, const Failure& failure);

// The failure as one line for standard error, the program's name, the number, its meaning and
// the location: "bwlogsum: error 58: file already exists (program location 6024)", then "; "
// and the failure's hint when it has one, and a line end.
std::string diagnostic_line(const Failure& failure);

}  // namespace bw
