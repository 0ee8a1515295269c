#pragma once
// The program's state for one run and its five steps, run once each, in order.
#include <array>
#include <string>

#include "channels/console.h"
#include "channels/log_reader.h"
#include "channels/report_channel.h"
#include "platform/host.h"
#include "summariser/call_table.h"

namespace bw {

struct Run {
  explicit Run(platform::Host& host);

  platform::Host& host;
  Console console;
  LogReader log;         // channel 1 while the log is read
  ReportChannel report;  // channel 1 from the report's open to the end

  // Start-up
  std::array<std::string, 13> month_names;  // entries 1..12
  bool rename_log = true;
  std::string device_name;
  std::string output_letter;

  // Summary date: the day before the run date, and its DDMMYY form.
  int summary_day = 0;
  int summary_month = 0;
  int summary_year = 0;  // two digits
  std::string archive_date;

  // Log scan
  CallTable calls;
  int progress_row = 0;
};

// HH:MM:SS and MM-DD-YYYY, read afresh from the clock at each call.
std::string time_text(Run& run);
std::string date_text(Run& run);

void start_up(Run& run);
void find_summary_date(Run& run);
void scan_log(Run& run);
void write_report(Run& run);
void wrap_up(Run& run);

// The whole program on a host: start-up check, the five steps, the fatal error report and the
// end. Returns the exit status.
int run_program(platform::Host& host);

}  // namespace bw
