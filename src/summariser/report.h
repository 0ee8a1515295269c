#pragma once
// The report: the day's summary, a title line and five sections from the call table, on the
// device the command line chose.
#include "channels/report_channel.h"
#include "console/console.h"
#include "summariser/call_table.h"
#include "summariser/start_up.h"
#include "summariser/summary_date.h"

namespace bw {

// Opens `report` on the options' device and writes the whole report; with a pause after each
// of the first four sections when the options ask for one. The channel is left open.
void write_report(ReportChannel& report, Console& console, const CallTable& calls,
                  const SummaryDate& date, const Options& options);

}  // namespace bw
