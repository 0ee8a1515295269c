#pragma once
#include <string_view>

namespace bw::platform {

struct SerialSettings {
  long baud = 9600;
  char parity = 'N';  // N, E, O
  int data_bits = 8;
  int stop_bits = 1;
};

class SerialPort {
 public:
  enum class Result { ok, not_fitted, time_out };
  virtual ~SerialPort() = default;
  virtual Result open(const SerialSettings& settings) = 0;
  virtual Result send(std::string_view bytes) = 0;
  virtual void close() = 0;
};

}  // namespace bw::platform
