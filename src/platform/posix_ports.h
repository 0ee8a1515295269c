#pragma once
// Printer and serial ports of this machine. Port n's host device is the path in BWLOGSUM_LPTn
// (else /dev/lp0..2) or BWLOGSUM_COMn (else /dev/ttyS0..1); nothing is opened before the first
// byte or the channel open. A printer's variable may instead name a print command, "|" and a
// command for /bin/sh -c, started at the port's first byte.
#include <chrono>
#include <memory>

#include "platform/printer.h"
#include "platform/serial.h"

namespace bw::platform {

// How long a port may keep a byte waiting before it counts as timed out.
constexpr std::chrono::milliseconds kPortTimeOut{5000};

std::unique_ptr<PrinterPort> make_posix_printer(int port,
                                                std::chrono::milliseconds time_out = kPortTimeOut);
std::unique_ptr<SerialPort> make_posix_serial(int port,
                                              std::chrono::milliseconds time_out = kPortTimeOut);

}  // namespace bw::platform
