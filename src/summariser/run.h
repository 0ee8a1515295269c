#pragma once
// The whole program on a host: the tables made at once (an allocation failure there ends the run
// before the banner), the five steps in order, the fatal error report and the end of the program.
#include "platform/host.h"

namespace bw {

// Returns the exit status: 0 after a normal end, the error number after a fatal error.
int run_program(platform::Host& host);

}  // namespace bw
