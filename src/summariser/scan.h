#pragma once
// The log scan: one pass over the log that rebuilds every caller's call into the call table,
// each caller's name shown on the progress row as the caller's logon line is met.
#include <string>
#include <string_view>

#include "channels/log_reader.h"
#include "console/console.h"
#include "summariser/call_table.h"

namespace bw {

// Which log the scan reads: BW.LOG of the current directory, or the one the command line names.
struct LogToRead {
  // --log's file, its host path as typed (UTF-8), or "-" for standard input; empty for BW.LOG.
  std::string_view given;
  // The name BW.LOG is filed away under: a log that is missing while that is there says so.
  std::string_view archive;
};

// The log as the console shows it (code page 437): "BW.LOG", the name given, or standard input.
std::string log_shown_on_console(const LogToRead& log);
// The same in UTF-8, as standard error shows it.
std::string log_shown_on_standard_error(const LogToRead& log);

// Opens the log on `log`, reads it to its end into `calls` and closes it. The console's last
// line must be ended; its progress line ends with "done!" and a line end. Tells whether the log
// held an event line.
bool scan_log(LogReader& log, Console& console, CallTable& calls, const LogToRead& which = {});

}  // namespace bw
