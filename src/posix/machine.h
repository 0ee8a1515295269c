#pragma once
// The host of this machine, and what main needs of it before there is one.
#include <memory>

#include "platform/host.h"

namespace bw::platform {

// The real host: terminal (or a transcript without one), files, ports and clock of this machine.
// It first opens the standard descriptors that are closed. When standard output is taken (the
// report or the calls as data go there, or to the terminal), the console is the transcript on
// standard error. A `quiet` host shows its console
// nowhere, whatever standard output is, and takes no terminal over; what goes to standard error
// (warnings, failures, the line of a run that a signal ends) still goes there.
std::unique_ptr<Host> make_posix_host(bool standard_output_taken, bool quiet);

// Whether the console of a host made now would be drawn on a terminal: for the one message a
// program gives that has no host.
bool console_would_be_drawn();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file opened later
// takes its place: a report or capture file on descriptor 1 would get the transcript too.
void open_standard_descriptors();

}  // namespace bw::platform
