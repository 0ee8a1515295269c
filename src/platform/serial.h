#pragma once
#include <string_view>

#include "base/status.h"
#include "platform/port_device.h"

namespace bw::platform {

struct SerialSettings {
  long baud = 9600;
  char parity = 'N';  // N, E, O
  int data_bits = 8;
  int stop_bits = 1;
};

class SerialPort {
 public:
  // refused: the host device is a file that the report may not go to (the log, an archive).
  enum class Result { ok, not_fitted, time_out, refused };
  virtual ~SerialPort() = default;
  virtual Result open(const SerialSettings& settings) = 0;
  virtual Result send(std::string_view bytes) = 0;
  // The outcome of letting the line go; a port that is not open closes without failure.
  virtual Status close() = 0;
  // The host device of the last open, and why it failed.
  virtual PortDevice device() const = 0;
};

}  // namespace bw::platform
