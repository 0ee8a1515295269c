#pragma once
// The printer ports of this machine. Port n's host device is the path in BWLOGSUM_LPTn, else
// /dev/lp0..2, taken up at the channel's open or, failing that, at the next byte. The variable
// may instead name a print command, "|" and a command for /bin/sh -c, which is given the report
// kept from the port's first byte on, whole, when it closes; "|" and nothing else is a port
// that is not there.
#include <chrono>
#include <memory>

#include "platform/printer.h"
#include "posix/port.h"
#include "posix/print_command.h"
#include "posix/report_target.h"

namespace bw::platform {

// `time_out` is how long the device may take nothing before it counts as not answering;
// `command_output` where a print command's own output goes; `run` the files of the run that its
// outputs are kept from, which the device joins once open.
std::unique_ptr<PrinterPort> make_posix_printer(
    int port, std::chrono::milliseconds time_out = kPortTimeOut,
    PrintCommand::Output command_output = PrintCommand::Output::standard_error,
    RunFiles* run = nullptr);

}  // namespace bw::platform
