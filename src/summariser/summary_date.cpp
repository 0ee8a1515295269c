#include "summariser/summary_date.h"

#include "summariser/run.h"

namespace bw {

namespace {

int two_digit_value(std::string_view text, std::size_t from) {
  int value = 0;
  for (std::size_t i = from; i < from + 2 && i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
  }
  return value;
}

int four_digit_year(std::string_view text) {
  int value = 0;
  for (std::size_t i = 6; i < 10 && i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int full_year) {
  return full_year % 4 == 0 && (full_year % 100 != 0 || full_year % 400 == 0);
}

}  // namespace

std::string pad2(std::string_view text, Location where) {
  return with_memory(where, [&] {
    const std::string padded = "00" + std::string(text);
    return padded.substr(padded.size() - 2);
  });
}

SummaryDate day_before(std::string_view date) {
  int month = two_digit_value(date, 0);
  int day = two_digit_value(date, 3);
  int year = two_digit_value(date, 8);
  int full_year = four_digit_year(date);

  day -= 1;
  if (day == 0) {
    day = 31;
    month -= 1;
    if (month == 9 || month == 4 || month == 6 || month == 11) day = 30;
    // The full year decides leap years, so that 1 March 2100 follows 28 February.
    if (month == 2) day = is_leap_year(full_year) ? 29 : 28;
    if (month == 0) {
      month = 12;
      year = year == 0 ? 99 : year - 1;
    }
  }
  std::string archive_date = pad2(std::to_string(day));
  archive_date += pad2(std::to_string(month));
  archive_date += pad2(std::to_string(year));
  return {day, month, year, std::move(archive_date)};
}

void find_summary_date(Run& run) {
  run.console.set_colour(colour::light_red, colour::black);
  SummaryDate date = day_before(date_text(run));
  run.summary_day = date.day;
  run.summary_month = date.month;
  run.summary_year = date.year;
  run.archive_date = std::move(date.archive_date);
}

}  // namespace bw
