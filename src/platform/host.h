#pragma once
// Everything the program takes from the machine it runs on, as one bundle that the tests
// replace with fakes.
#include <string_view>

#include "console/keyboard.h"
#include "console/video.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/printer.h"
#include "platform/serial.h"

namespace bw::platform {

class Host {
 public:
  virtual ~Host() = default;
  virtual Video& video() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Files& files() = 0;
  virtual Clock& clock() = 0;
  virtual PrinterPort& printer(int port) = 0;  // 1..3
  virtual SerialPort& serial(int port) = 0;    // 1..2
  // The standard output stream, for one message only: the run could not get the memory for
  // its tables before the console was there to say so.
  virtual void write_standard_output(std::string_view text) = 0;
  // Whether the console is drawn on a terminal. Without one (cron, a script), a failure is told
  // on standard error as well.
  virtual bool console_on_terminal() = 0;
  virtual void write_standard_error(std::string_view text) = 0;
  // Where the call table's blocks come from.
  virtual Memory& memory() = 0;
  // A run that a signal ends without a terminal says on its line on standard error what the
  // directory holds of the log at that instant, looked at then: until the log is open, that it
  // keeps its name; then whether the file read is under the log's name `log`, under its archive
  // name `archive`, or under neither. The names are told before the log is opened, the file
  // read as soon as it is open.
  virtual void watch_log(std::string_view log, std::string_view archive) = 0;
  // The same for a log that the command line names, by its path as typed or kStandardStream
  // (files.h): it is never renamed, and standard input has no name to keep.
  virtual void watch_given_log(std::string_view path) = 0;
  virtual void watch_log_read(const FileIdentity& read) = 0;
  // Holds the current directory for this run alone, until the program ends: another run that
  // holds it is a sharing violation, with a hint that says so. Where the directory cannot be
  // held at all (a file system without locks), the run goes on without.
  virtual Status hold_directory() = 0;
};

}  // namespace bw::platform
