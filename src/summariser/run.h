#pragma once
// The whole program on a host: the tables made at once (an allocation failure there ends the run
// before the banner), the five steps in order, the fatal error report and the end of the program.
#include <string_view>

#include "platform/host.h"

namespace bw {

// Returns the exit status: 0 after a normal end, the error number after a fatal error.
int run_program(platform::Host& host);

// What a program tells that cannot have the memory it needs before the run begins (the host,
// the tables), with exit status 7: the message on standard output and, when the console is not
// drawn on a terminal, its line on standard error. Fixed texts, so that telling it takes no
// memory.
inline constexpr std::string_view kProgramTooBig = "Program too big to fit in memory";
inline constexpr std::string_view kProgramTooBigLine =
    "bwlogsum: error 7: out of memory; program too big to fit in memory\n";

}  // namespace bw
