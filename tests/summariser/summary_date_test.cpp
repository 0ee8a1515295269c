#include "summariser/summary_date.h"

#include <gtest/gtest.h>

#include <string>

namespace bw {
namespace {

// "MM-DD-YYYY" as the clock gives it.
platform::DateTime run_day(const std::string& text) {
  return {std::stoi(text.substr(6)), std::stoi(text.substr(0, 2)), std::stoi(text.substr(3, 2))};
}

TEST(SummaryDate, DayBeforeTheRunDate) {
  struct Case {
    const char* run_date;
    int day, month, year;
    const char* archive;
  };
  // clang-format off
  const Case cases[] = {
      {"06-15-1991", 14, 6, 1991, "140691"}, {"01-10-1991", 9, 1, 1991, "090191"},
      {"02-01-1991", 31, 1, 1991, "310191"}, {"03-01-1991", 28, 2, 1991, "280291"},
      {"03-01-1992", 29, 2, 1992, "290292"}, {"03-01-2000", 29, 2, 2000, "290200"},
      {"04-01-1991", 31, 3, 1991, "310391"}, {"05-01-1991", 30, 4, 1991, "300491"},
      {"06-01-1991", 31, 5, 1991, "310591"}, {"07-01-1991", 30, 6, 1991, "300691"},
      {"08-01-1991", 31, 7, 1991, "310791"}, {"09-01-1991", 31, 8, 1991, "310891"},
      {"10-01-1991", 30, 9, 1991, "300991"}, {"11-01-1991", 31, 10, 1991, "311091"},
      {"12-01-1991", 30, 11, 1991, "301191"}, {"01-01-1992", 31, 12, 1991, "311291"},
      {"01-01-2000", 31, 12, 1999, "311299"}, {"01-01-2010", 31, 12, 2009, "311209"},
      // The full year decides leap years: 2100 is not one.
      {"03-01-2100", 28, 2, 2100, "280200"}, {"03-01-2400", 29, 2, 2400, "290200"},
      {"01-10-2001", 9, 1, 2001, "090101"},
      // Only the day before 1 January lies in the year before.
      {"12-31-1999", 30, 12, 1999, "301299"}, {"01-01-2001", 31, 12, 2000, "311200"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const SummaryDate date = day_before(run_day(c.run_date));
    EXPECT_EQ(date.day, c.day) << c.run_date;
    EXPECT_EQ(date.month, c.month) << c.run_date;
    EXPECT_EQ(date.year, c.year) << c.run_date;
    EXPECT_EQ(date.archive_date, c.archive) << c.run_date;
    EXPECT_EQ(archive_name(date), "BW" + std::string(c.archive) + ".LOG") << c.run_date;
  }
}

}  // namespace
}  // namespace bw
