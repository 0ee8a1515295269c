#pragma once
// The printer ports of this machine. Port n's host device is the path in BWLOGSUM_LPTn, else
// /dev/lp0..2, taken up at the channel's open or, failing that, at the next byte. The variable
// may instead name a print command, "|" and a command for /bin/sh -c, started at the port's
// first byte.
#include <chrono>
#include <memory>

#include "platform/posix_port.h"
#include "platform/printer.h"

namespace bw::platform {

std::unique_ptr<PrinterPort> make_posix_printer(int port,
                                                std::chrono::milliseconds time_out = kPortTimeOut);

}  // namespace bw::platform
