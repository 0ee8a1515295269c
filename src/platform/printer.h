#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/port_device.h"

namespace bw::platform {

// The status bits of a PC printer port that the program looks at.
namespace printer_status {
constexpr std::uint8_t time_out = 0x01;
constexpr std::uint8_t io_error = 0x08;
constexpr std::uint8_t out_of_paper = 0x20;
constexpr std::uint8_t selected = 0x10;
constexpr std::uint8_t not_busy = 0x80;
constexpr std::uint8_t printed = selected | not_busy;
}  // namespace printer_status

// What one write to a printer port came to.
struct PortWrite {
  std::size_t taken = 0;  // the bytes the port took, from the first on: they are printed
  // When it took fewer than all: the status of the first byte it did not take.
  std::uint8_t status = printer_status::printed;
};

// How taking up or letting go of a port's host device went: refused by the host (a capture
// file the report may not go to, a close that failed), or not answering, told by the status
// bits that a byte refused would get (a port that is not there times out).
struct PortOutcome {
  Status host;
  std::uint8_t status = printer_status::printed;
  PortOutcome() = default;
  // A host's outcome alone is the whole of a port's.
  PortOutcome(const Status& refusal) : host(refusal) {}
  PortOutcome(const Status& refusal, std::uint8_t port_status)
      : host(refusal), status(port_status) {}
  bool operator==(const PortOutcome&) const = default;
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Takes up the port's host device when a channel opens on it. A capture file that is the log
  // or an archive of it is refused as access denied, and a print command that names no command
  // times out, as a port that is not there; a device that does not answer is no failure here,
  // it shows at the first byte. Either way device() tells what was tried.
  virtual PortOutcome open() = 0;
  // Sends the bytes in one write of the host device.
  virtual PortWrite write(std::string_view bytes) = 0;
  // Lets the port's host device go when the report on it is complete: a capture file is
  // closed; a print command is given the whole report and must take it (one that takes none of
  // it within the port's time-out times out), and fails when it does not end well. The next
  // byte takes the device up again.
  virtual PortOutcome close() = 0;
  // End of the program after a failure: lets the host device go. A print command, which only a
  // complete report starts, is not started: nothing of the report is printed.
  virtual void abandon() = 0;
  virtual PortDevice device() const = 0;
};

}  // namespace bw::platform
