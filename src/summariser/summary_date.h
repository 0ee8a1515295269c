#pragma once
// The summary date: the day the log is of, and its six-digit form under which the log is
// archived. It is the day before the run date, unless the command line names the day or the
// log's name holds it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace bw {

struct SummaryDate {
  int day;                   // 1..31
  int month;                 // 1..12
  int year;                  // the full year of that day, for a date written in four digits
  std::string archive_date;  // DDMMYY, the year in two digits
};

SummaryDate day_before(const platform::DateTime& run_date);

// The day that the command line gives the log: `date_option`, the text of --date, in exactly
// the form YYYY-MM-DD; without it, the day in the name of a log named as an archive
// (BWDDMMYY.LOG in any letter case, after the directory part), its years 80 to 99 in the 1900s
// and 00 to 79 in the 2000s. None for any other log name: that log is of the day before the run.
// A date that does not read, does not exist or lies outside 1980 to 2079 (an archive's two digits
// could not tell it) is error 64, with a hint that says what to type.
std::optional<SummaryDate> date_given(const std::optional<std::string>& date_option,
                                      std::string_view log_name);

// The name the log is archived under: the archive of the date's day (base/log_names.h).
std::string archive_name(const SummaryDate& date);

}  // namespace bw
