#pragma once
// The log scan: one pass over the log that rebuilds every caller's call into the call table,
// each caller's name shown on the progress row as the caller's logon line is met.
#include <string_view>

#include "channels/log_reader.h"
#include "console/console.h"
#include "summariser/call_table.h"

namespace bw {

// Opens the log on `log`, reads it to its end into `calls` and closes it. The console's last
// line must be ended; its progress line ends with "done!" and a line end. A log that is missing
// while `archive`, the name it is filed away under, is there says so. Tells whether the log held
// an event line.
bool scan_log(LogReader& log, Console& console, CallTable& calls, std::string_view archive = {});

}  // namespace bw
