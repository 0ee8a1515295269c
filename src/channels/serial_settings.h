#pragma once
// The line settings that may follow a serial port's device name.
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial.h"

namespace bw {

// The text after "COM1:" or "COM2:", such as "9600,N,8,1": the speed, the parity (N, E or O),
// the data bits (5 to 8) and the stop bits (1 or 2). Every part is optional; an empty part, or
// a text that ends before it, keeps the default: "", "2400", ",E,7", "1200,,,2". Nothing for a
// text that does not read, a fifth part among them. The letters are taken as given: the command
// line has upper-cased them.
std::optional<platform::SerialSettings> read_serial_settings(std::string_view text);

// For a text that does not read, what is wrong with it: the first part that does not read and
// what it should be: "9601" is no speed (such as 2400 or 9600); or that it has a fifth part.
// Empty for a text that reads.
std::string serial_settings_fault(std::string_view text);

}  // namespace bw
