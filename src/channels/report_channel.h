#pragma once
// The report channel: opened for output on a device name, it places texts at columns and print
// zones on whichever device the name chose.
#include <memory>
#include <string_view>

#include "base/failure.h"
#include "channels/report_outlets.h"
#include "console/console.h"

namespace bw {

class ReportDevice;

// The file that a report opened on `device_name` goes to: the name as the channel takes it, or
// empty for a device and for no name at all.
std::string_view report_file_name(std::string_view device_name);
// Whether a report opened on `device_name` is shown on the screen.
bool names_screen(std::string_view device_name);

class ReportChannel {
 public:
  ReportChannel(const ReportOutlets& outlets, Console& console);
  ~ReportChannel();

  // Opens on a device name ("SCRN:", "LPT1:", "NULL:", "COM1:9600,N,8,1", ...) known by its
  // first five characters, or creates a file of that name. The name is taken as given, cut at
  // 255 characters: the command line has upper-cased it, and "lpt1:" names a file. A failure
  // names what was at fault: the file, the port and its device, the settings that do not read;
  // an empty name fails with `no_name`, the caller's words for why it has none.
  void open_output(std::string_view device_name, const Hint& no_name = {},
                   Location where = BW_HERE);
  bool is_open() const;

  void write_text(std::string_view text, Location where = BW_HERE);
  void line_end(Location where = BW_HERE);
  void write_number(int value, Location where = BW_HERE);
  void advance_to_column(int column, Location where = BW_HERE);
  void advance_to_zone(Location where = BW_HERE);

  // The column at which the next character will stand.
  int write_position() const;
  // True on the null device, where no write can fail or be seen: a writer may leave out texts
  // it would only build for it.
  bool drops_output() const;

  // Closes the device as soon as the report is complete: a capture or report file that fails
  // to close (a quota or network file system tells of lost writes only then) ends the run. The
  // screen, the null device and the keyboard have nothing to close.
  void close(Location where = BW_HERE);
  // End of the program: closes what is open; a failure here is ignored.
  void close_quietly();

 private:
  std::unique_ptr<ReportDevice> open_device(std::string_view name, Location where);
  ReportDevice& device(Location where) const;

  ReportOutlets outlets_;
  Console& console_;
  std::unique_ptr<ReportDevice> device_;
  int printer_columns_[3] = {0, 0, 0};  // shared by everything that prints on a port
};

}  // namespace bw
