#pragma once
// The wrap-up: the progress line completed, the log filed away under the summary date, and the
// farewell. The end of the program itself (closing what is open) is run_program's.
#include "console/console.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "summariser/summary_date.h"

namespace bw {

void wrap_up(platform::Files& files, platform::Clock& clock, Console& console,
             const SummaryDate& date, bool archive_log);

}  // namespace bw
