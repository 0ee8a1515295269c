#pragma once
// The summary date: the log is of the day before the run date, and is archived under that
// day's six-digit form.
#include <string>

#include "platform/clock.h"

namespace bw {

struct SummaryDate {
  int day;                   // 1..31
  int month;                 // 1..12
  int year;                  // the full year of that day, for a date written in four digits
  std::string archive_date;  // DDMMYY, the year in two digits
};

SummaryDate day_before(const platform::DateTime& run_date);

// The name the log is archived under: the archive of the date's day (base/log_names.h).
std::string archive_name(const SummaryDate& date);

}  // namespace bw
