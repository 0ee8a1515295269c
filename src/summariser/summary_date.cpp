#include "summariser/summary_date.h"

#include <string_view>

#include "base/failure.h"
#include "base/log_names.h"

namespace bw {

BW_LOCATION_RANGE(3000);

namespace {

bool is_leap_year(int full_year) {
  return full_year % 4 == 0 && (full_year % 100 != 0 || full_year % 400 == 0);
}

// The last two characters of "00" and the text.
std::string pad2(std::string_view text, Location where = BW_HERE) {
  return with_memory(where, [&] {
    const std::string padded = "00" + std::string(text);
    return padded.substr(padded.size() - 2);
  });
}

}  // namespace

SummaryDate day_before(const platform::DateTime& run_date) {
  int day = run_date.day;
  int month = run_date.month;
  int full_year = run_date.year;
  int year = run_date.year % 100;

  day -= 1;
  if (day == 0) {
    day = 31;
    month -= 1;
    if (month == 9 || month == 4 || month == 6 || month == 11) day = 30;
    // The full year decides leap years, so that 1 March 2100 follows 28 February.
    if (month == 2) day = is_leap_year(run_date.year) ? 29 : 28;
    if (month == 0) {
      month = 12;
      full_year -= 1;
      year = year == 0 ? 99 : year - 1;
    }
  }
  std::string archive_date = pad2(std::to_string(day));
  archive_date += pad2(std::to_string(month));
  archive_date += pad2(std::to_string(year));
  return {day, month, full_year, std::move(archive_date)};
}

std::string archive_name(const SummaryDate& date) { return archive_name_for(date.archive_date); }

}  // namespace bw
