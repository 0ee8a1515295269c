#pragma once
// The serial ports of this machine. Port n's host device is the path in BWLOGSUM_COMn, else
// /dev/ttyS0..1, opened at the channel's open with the line settings it asks for.
#include <termios.h>

#include <chrono>
#include <memory>

#include "platform/serial.h"
#include "posix/port.h"
#include "posix/report_target.h"

namespace bw::platform {

// A raw line with the settings' framing and speed, the modem lines not waited for, made from
// `line` as found; false for settings that no line takes.
bool line_settings(const SerialSettings& settings, termios& line);

// `run`: the files of the run that its outputs are kept from, which the line joins once open.
std::unique_ptr<SerialPort> make_posix_serial(int port,
                                              std::chrono::milliseconds time_out = kPortTimeOut,
                                              RunFiles* run = nullptr);

}  // namespace bw::platform
