#pragma once
#include <cstdint>

#include "base/status.h"

namespace bw::platform {

// Status bits of the PC printer service that the program tests.
namespace printer_status {
constexpr std::uint8_t time_out = 0x01;
constexpr std::uint8_t io_error = 0x08;
constexpr std::uint8_t out_of_paper = 0x20;
constexpr std::uint8_t selected = 0x10;
constexpr std::uint8_t not_busy = 0x80;
constexpr std::uint8_t printed = selected | not_busy;
}  // namespace printer_status

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // Takes up the port's host device when a channel opens on it. A capture file that is the log
  // or an archive of it is refused as access denied; a device that does not answer is no
  // failure here, it shows at the first byte.
  virtual Status open() = 0;
  // Sends one byte and returns the port's status byte afterwards.
  virtual std::uint8_t send(std::uint8_t byte) = 0;
  // Lets the port's host device go when the report on it is complete (a capture file is
  // closed); the next byte takes it up again.
  virtual Status close() = 0;
};

}  // namespace bw::platform
