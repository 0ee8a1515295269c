#pragma once
// The devices a report can go to, each with its own way of taking a text and a line end and of
// telling where the next character will stand.
#include <memory>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "console/console.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/serial.h"

namespace bw {

class ReportDevice {
 public:
  virtual ~ReportDevice() = default;
  virtual void write(std::string_view text, Location where) = 0;
  virtual void line_end(Location where) = 0;
  // The column at which the next character will stand.
  virtual int position() const = 0;
  // True where no write can fail or be seen.
  virtual bool drops_output() const { return false; }
  // Called before an advance, which may have nothing to write: a device that takes no output
  // refuses it all the same.
  virtual void check_output(Location) {}
  // Lets the device go once the report is complete; a failure to do so ends the run.
  virtual void close(Location) {}
  // Lets it go at the end of the program, whatever comes of it.
  virtual void close_quietly() {}
};

// "KYBD:": every write and line end fails with 54.
std::unique_ptr<ReportDevice> keyboard_device();
// "SCRN:": the console, which places each text by its own rules; the position is its cursor's
// column.
std::unique_ptr<ReportDevice> screen_device(Console& console);
// "NULL:": takes everything and shows nothing; the position stays at column 1.
std::unique_ptr<ReportDevice> null_device();
// "LPT1:" to "LPT3:": takes the port up (a capture file the report may not go to, or a port
// that is not there, fails here) and lays every text out on 80-column lines. `columns` is the
// port's column count, which every open on the port shares. A failure on the port names it,
// port `number`, and its device.
std::unique_ptr<ReportDevice> open_printer_device(platform::PrinterPort& port, int number,
                                                  int& columns, Location where);
// "COM1:", "COM2:": opens the line with the settings; no line width, CR LF line ends. A failure
// names the port, `number`, and its device.
std::unique_ptr<ReportDevice> open_serial_device(platform::SerialPort& port, int number,
                                                 const platform::SerialSettings& settings,
                                                 Location where);

// The hint of a failure on a port: "the printer LPT1: is /dev/lp0 (nothing is set in
// BWLOGSUM_LPT1): no such file or directory", the port as given, then its device, what chose
// it, and the device's trouble when the host told one. Empty for a port that tells no device.
std::string port_hint(std::string_view port, const platform::PortDevice& device);
// Any other name: creates the file, or empties it; no line width, CR LF line ends, each text in
// one write.
std::unique_ptr<ReportDevice> create_file_device(platform::Files& files, std::string_view name,
                                                 Location where);

}  // namespace bw
