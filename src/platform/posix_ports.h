#pragma once
// Printer and serial ports of this machine. Port n's host device is the path in BWLOGSUM_LPTn
// (else /dev/lp0..2) or BWLOGSUM_COMn (else /dev/ttyS0..1); nothing is opened before the first
// byte or the channel open.
#include <memory>

#include "platform/printer.h"
#include "platform/serial.h"

namespace bw::platform {

std::unique_ptr<PrinterPort> make_posix_printer(int port);
std::unique_ptr<SerialPort> make_posix_serial(int port);

}  // namespace bw::platform
