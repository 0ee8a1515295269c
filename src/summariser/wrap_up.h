#pragma once
// The wrap-up: the progress line completed, the log filed away under the summary date, and the
// farewell. The end of the program itself (closing what is open) is run_program's.
#include "console/console.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "summariser/summary_date.h"

namespace bw {

// The log is renamed only while BW.LOG is still `log_read`, the file that the scan read.
void wrap_up(platform::Files& files, platform::Clock& clock, Console& console,
             const SummaryDate& date, bool archive_log, const platform::FileIdentity& log_read);

}  // namespace bw
