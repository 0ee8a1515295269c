#pragma once
// The start-up: the banner, then the command line's letters read, and the choices they make
// shown on the console.
#include <string>
#include <string_view>

#include "base/hint.h"
#include "console/console.h"
#include "platform/clock.h"

namespace bw {

struct Options {
  // What the letter after the optional N chose.
  enum class Output {
    printer_assumed,  // nothing: the printer, said to be assumed
    printer,          // P
    screen,           // S
    file,             // F or D, then the name
    none,             // any other letter: no device; the report's open fails
  };
  bool archive_log = true;  // cleared by N
  Output output = Output::printer_assumed;
  std::string device_name;  // what the report channel opens, as typed after F or D
  // Where the command line names no device: what it said instead, for the failure of the
  // report's open.
  Hint no_device;

  // Only a report shown with the option S pauses between sections; "FSCRN:" shows no pauses.
  bool pause_between_sections() const { return output == Output::screen; }
};

// The letters, joined as typed: leading blanks dropped (a tab is no blank), upper-cased, then an
// optional N and one letter.
Options read_letters(std::string_view letters);

// Writes the banner and shows the choices of the command line, read before the run began. The
// console is left in bright white with its last line ended.
Options start_up(Console& console, platform::Clock& clock, const Options& options);

}  // namespace bw
