#pragma once
// What the report channel may write to besides the screen.
#include <array>
#include <functional>

#include "platform/files.h"
#include "platform/printer.h"
#include "platform/serial.h"

namespace bw {

namespace platform {
class Host;
}

// The file system and the machine's printer and serial ports: the three services of the host
// that a report can reach, and all that the channel is given of it.
struct ReportOutlets {
  platform::Files& files;
  std::array<std::reference_wrapper<platform::PrinterPort>, 3> printers;  // LPT1: to LPT3:
  std::array<std::reference_wrapper<platform::SerialPort>, 2> serials;    // COM1: and COM2:
};

// The host's files and ports; they stay the host's, so what the host tells of a port (the
// device a printer was taken up on) is about the port the report used.
ReportOutlets report_outlets(platform::Host& host);

}  // namespace bw
