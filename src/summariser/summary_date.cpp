#include "summariser/summary_date.h"

#include <string_view>

#include "base/failure.h"
#include "base/log_names.h"

namespace bw {

BW_LOCATION_RANGE(3000);

namespace {

// The years that an archive name's two digits stand for, as the DOS clock ran.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2079;

bool is_leap_year(int full_year) {
  return full_year % 4 == 0 && (full_year % 100 != 0 || full_year % 400 == 0);
}

// For a month from 1 to 12.
int days_in_month(int month, int full_year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(full_year) ? 29 : kDays[month - 1];
}

bool is_day(int day, int month, int full_year) {
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(month, full_year);
}

// Why the day, month and year typed (two digits each, the year in full) are no day.
std::string why_no_day(std::string_view day, std::string_view month, int month_number,
                       int full_year) {
  if (month_number < 1 || month_number > 12) return "there is no month " + std::string(month);
  if (day == "00") return "there is no day 00";
  return "month " + std::string(month) + " of " + std::to_string(full_year) + " has " +
         std::to_string(days_in_month(month_number, full_year)) + " days";
}

// The last two characters of "00" and the text.
std::string pad2(std::string_view text, Location where = BW_HERE) {
  return with_memory(where, [&] {
    // "5" becomes "005" and then "05"; "31" becomes "0031" and stays "31".
    const std::string padded = "00" + std::string(text);
    return padded.substr(padded.size() - 2);
  });
}

SummaryDate dated(int day, int month, int full_year) {
  std::string archive_date = pad2(std::to_string(day));
  archive_date += pad2(std::to_string(month));
  archive_date += pad2(std::to_string(full_year % 100));
  return {day, month, full_year, std::move(archive_date)};
}

// The value of a text of decimal digits alone; -1 for any other text.
int digits_value(std::string_view text) {
  if (text.empty()) return -1;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

constexpr std::string_view kSeeHelp = " (see bwlogsum --help)";

// YYYY-MM-DD, a day that exists, in the years an archive name can tell.
SummaryDate date_option_read(std::string_view text) {
  const bool hyphens = text.size() == 10 && text[4] == '-' && text[7] == '-';
  const int year = hyphens ? digits_value(text.substr(0, 4)) : -1;
  const int month = hyphens ? digits_value(text.substr(5, 2)) : -1;
  const int day = hyphens ? digits_value(text.substr(8, 2)) : -1;
  if (year < 0 || month < 0 || day < 0) {
    raise_failure(error::bad_file_name, BW_HERE, Hint::made([&] {
                    return "--date \"" + std::string(text) +
                           "\" is not of the form YYYY-MM-DD, as in --date 1991-06-14" +
                           std::string(kSeeHelp);
                  }));
  }
  if (year < kFirstYear || year > kLastYear) {
    raise_failure(error::bad_file_name, BW_HERE, Hint::made([&] {
                    return "--date " + std::string(text) + " lies outside " +
                           std::to_string(kFirstYear) + " to " + std::to_string(kLastYear) +
                           ", the years that an archive name's two digits stand for" +
                           std::string(kSeeHelp);
                  }));
  }
  if (!is_day(day, month, year)) {
    raise_failure(error::bad_file_name, BW_HERE, Hint::made([&] {
                    return "--date " + std::string(text) + " is no day: " +
                           why_no_day(text.substr(8, 2), text.substr(5, 2), month, year) +
                           std::string(kSeeHelp);
                  }));
  }
  return dated(day, month, year);
}

// The day in a name of the form BWDDMMYY.LOG, none for any other name.
std::optional<SummaryDate> archive_name_read(std::string_view log_name) {
  const std::string_view name = last_component(log_name);
  if (!is_archive_name(name)) return std::nullopt;
  const std::string_view digits = name.substr(2, 6);
  const int day = digits_value(digits.substr(0, 2));
  const int month = digits_value(digits.substr(2, 2));
  const int two_digit_year = digits_value(digits.substr(4, 2));
  const int year = two_digit_year + (two_digit_year >= kFirstYear % 100 ? 1900 : 2000);
  if (!is_day(day, month, year)) {
    // Most likely a slip in the copy's name; the operator knows which day it holds.
    raise_failure(error::bad_file_name, BW_HERE, Hint::made([&] {
                    return std::string(log_name) + " has the name of an archive, but " +
                           std::string(digits.substr(0, 2)) + "-" +
                           std::string(digits.substr(2, 2)) + "-" +
                           std::string(digits.substr(4, 2)) + " is no day (" +
                           why_no_day(digits.substr(0, 2), digits.substr(2, 2), month, year) +
                           "): give the log's day with --date YYYY-MM-DD" + std::string(kSeeHelp);
                  }));
  }
  return dated(day, month, year);
}

}  // namespace

SummaryDate day_before(const platform::DateTime& run_date) {
  int day = run_date.day - 1;
  int month = run_date.month;
  int full_year = run_date.year;
  if (day == 0) {
    month -= 1;
    if (month == 0) {
      month = 12;
      full_year -= 1;
    }
    // The full year decides leap years, so that 1 March 2100 follows 28 February.
    day = days_in_month(month, full_year);
  }
  return dated(day, month, full_year);
}

std::optional<SummaryDate> date_given(const std::optional<std::string>& date_option,
                                      std::string_view log_name) {
  if (date_option) return date_option_read(*date_option);
  return archive_name_read(log_name);
}

std::string archive_name(const SummaryDate& date) { return archive_name_for(date.archive_date); }

}  // namespace bw
