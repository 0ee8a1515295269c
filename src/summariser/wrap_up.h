#pragma once
// The wrap-up: the progress line completed, the log filed away under the summary date, and the
// farewell. The end of the program itself (closing what is open) is run_program's.
#include <functional>
#include <string_view>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "summariser/summary_date.h"

namespace bw {

// `renamed` is told what became of the log as soon as it has its archive name ("BW.LOG is now
// BW140691.LOG"), so that a run a signal ends after the rename can say so.
void wrap_up(platform::Files& files, platform::Clock& clock, Console& console,
             const SummaryDate& date, bool archive_log,
             const std::function<void(std::string_view words)>& renamed);

}  // namespace bw
