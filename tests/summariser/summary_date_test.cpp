/*
 * Checks how the day to summarise is worked out and how it is written in an archive's name, in two
 * tables. The first steps back one day from a run date and compares the numbers, the six-digit
 * DDMMYY text and the archive name built from it. The second hands a --date text and a log name to
 * date_given, which can end in three ways: a Failure with a hint, no day, or a day. The rows share
 * no state, so one can be added or moved freely.
 */
#include "summariser/summary_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/failure.h"
#include "failure_number.h"

namespace bw {
namespace {

// "MM-DD-YYYY" as the clock gives it.
platform::DateTime run_day(const std::string& text) {
  // The fields go in as year, month, day, so the text is taken apart from its end: "06-15-1991"
  // gives 1991, 6, 15. The time of day is not given and plays no part in these rows.
  return {std::stoi(text.substr(6)), std::stoi(text.substr(0, 2)), std::stoi(text.substr(3, 2))};
}

// The rows cross the first of every month, so a wrong month length shows up at once. The archive
// text keeps two digits of the year, which is why the full year is compared apart from it: 2000
// and 2100 both end in "00", yet the day before 1 March is the 29th in one and the 28th in the
// other.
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
    // The archive name is the six digits between "BW" and ".LOG", so 14 June 1991 gives
    // BW140691.LOG.
    EXPECT_EQ(archive_name(date), "BW" + std::string(c.archive) + ".LOG") << c.run_date;
  }
}

// The day the command line gives the log: --date's, else the one in an archive's name, else none
// (the day before the run). A date that is given but is no day is refused, never replaced.
TEST(SummaryDate, TheDayGivenOrNamed) {
  const std::string see_help = " (see bwlogsum --help)";
  // Starts with the closing quote: a text out of form is shown in quotes, which makes a stray
  // blank at either end visible, while a well-formed date is shown bare.
  const std::string form = "\" is not of the form YYYY-MM-DD, as in --date 1991-06-14" + see_help;
  const std::string range =
      " lies outside 1980 to 2079, the years that an archive name's two digits stand for" +
      see_help;
  const std::string named = ": give the log's day with --date YYYY-MM-DD" + see_help;
  struct Row {
    std::optional<std::string> option;  // the text of --date
    std::string log_name;
    std::string archive_date;  // of the day given, empty for none
    int year = 0;
    std::string refused;  // the hint of the 64
  };
  // The expected hints also fix the order of the checks: form, then range of years, then month,
  // then day. 2100-02-29 fails twice, as 2100 is no leap year, but must be refused for its range.
  // An archive's name is held to the calendar too, whereas a name that misses the pattern by one
  // character gives no day and no refusal.
  const Row rows[] = {
      {"1991-06-14", "BW.LOG", "140691", 1991},
      {"2000-02-29", "BW.LOG", "290200", 2000},  // 2000 is a leap year
      {"1992-02-29", "-", "290292", 1992},
      {"1980-01-01", "BW.LOG", "010180", 1980},
      {"2079-12-31", "BW.LOG", "311279", 2079},
      {"1991-06-14", "BW310691.LOG", "140691", 1991},  // the option decides; the name is not read
      {"1979-12-31", "BW.LOG", "", 0, "--date 1979-12-31" + range},
      {"2080-01-01", "BW.LOG", "", 0, "--date 2080-01-01" + range},
      {"1991-02-29", "BW.LOG", "", 0,
       "--date 1991-02-29 is no day: month 02 of 1991 has 28 days" + see_help},
      {"2100-02-29", "BW.LOG", "", 0, "--date 2100-02-29" + range},
      {"1991-04-31", "BW.LOG", "", 0,
       "--date 1991-04-31 is no day: month 04 of 1991 has 30 days" + see_help},
      {"1991-13-01", "BW.LOG", "", 0,
       "--date 1991-13-01 is no day: there is no month 13" + see_help},
      {"1991-00-10", "BW.LOG", "", 0,
       "--date 1991-00-10 is no day: there is no month 00" + see_help},
      {"1991-06-00", "BW.LOG", "", 0, "--date 1991-06-00 is no day: there is no day 00" + see_help},
      {"14-06-1991", "BW.LOG", "", 0, "--date \"14-06-1991" + form},
      {"1991-6-14", "BW.LOG", "", 0, "--date \"1991-6-14" + form},
      {"1991/06/14", "BW.LOG", "", 0, "--date \"1991/06/14" + form},
      {"19910614", "BW.LOG", "", 0, "--date \"19910614" + form},
      {" 1991-06-14", "BW.LOG", "", 0, "--date \" 1991-06-14" + form},
      {"1991-06-14 ", "BW.LOG", "", 0, "--date \"1991-06-14 " + form},
      {"+991-06-14", "BW.LOG", "", 0, "--date \"+991-06-14" + form},
      {"1991-06-1x", "BW.LOG", "", 0, "--date \"1991-06-1x" + form},
      // An archive's name, in any case, after its directory part: 80-99 are the 1900s.
      {std::nullopt, "BW140691.LOG", "140691", 1991},
      {std::nullopt, "bw140691.log", "140691", 1991},
      {std::nullopt, "/srv/bbs/old/Bw140691.Log", "140691", 1991},
      {std::nullopt, "../BW140691.LOG", "140691", 1991},
      {std::nullopt, "BW010180.LOG", "010180", 1980},
      {std::nullopt, "BW311299.LOG", "311299", 1999},
      {std::nullopt, "BW010100.LOG", "010100", 2000},
      {std::nullopt, "BW290200.LOG", "290200", 2000},
      {std::nullopt, "BW311279.LOG", "311279", 2079},
      {std::nullopt, "BW290291.LOG", "", 0,
       "BW290291.LOG has the name of an archive, but 29-02-91 is no day (month 02 of 1991 has "
       "28 days)" +
           named},
      {std::nullopt, "BW290200.log", "290200", 2000},
      {std::nullopt, "old/bw011391.log", "", 0,
       "old/bw011391.log has the name of an archive, but 01-13-91 is no day (there is no month "
       "13)" +
           named},
      {std::nullopt, "BW000691.LOG", "", 0,
       "BW000691.LOG has the name of an archive, but 00-06-91 is no day (there is no day 00)" +
           named},
      // Any other name: none.
      {std::nullopt, "BW.LOG", ""},
      {std::nullopt, "-", ""},
      {std::nullopt, "", ""},
      {std::nullopt, "BW14069.LOG", ""},
      {std::nullopt, "BW1406911.LOG", ""},
      {std::nullopt, "BW14O691.LOG", ""},  // a letter O
      {std::nullopt, "XW140691.LOG", ""},
      {std::nullopt, "BW140691.TXT", ""},
      {std::nullopt, "BW140691.LOG.gz", ""},
      {std::nullopt, "BW140691.LOG ", ""},
      {std::nullopt, "BW140691.LOG/", ""},
      {std::nullopt, "BW140691.LOG/BW.LOG", ""},
      {std::nullopt, "BW-40691.LOG", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("--date [" + row.option.value_or("none") + "], log [" + row.log_name + "]");
    // Refused rows are settled here, since date_given throws and there is no day to compare. The
    // number and the whole hint must both match.
    if (!row.refused.empty()) {
      const Failure failure = testing::failure_of([&] { date_given(row.option, row.log_name); });
      EXPECT_EQ(failure.number, error::bad_file_name);
      EXPECT_EQ(failure.hint.words(), row.refused);
      continue;
    }
    // The call is made inside a try so that an unexpected refusal is reported with its hint
    // against this row. Left uncaught, it would end the test and the rows after it would not run.
    std::optional<SummaryDate> date;
    try {
      date = date_given(row.option, row.log_name);
    } catch (const Failure& failure) {
      ADD_FAILURE() << "refused with " << failure.number << ": " << failure.hint.words();
      continue;
    }
    if (row.archive_date.empty()) {
      EXPECT_FALSE(date.has_value());
      continue;
    }
    // ADD_FAILURE does not leave the loop, so the continue is what keeps the empty optional from
    // being dereferenced below.
    if (!date) {
      ADD_FAILURE() << "no day";
      continue;
    }
    EXPECT_EQ(date->archive_date, row.archive_date);
    // Day and month are read back from the expected digits: "140691" gives 14 and 6.
    EXPECT_EQ(date->day, std::stoi(row.archive_date.substr(0, 2)));
    EXPECT_EQ(date->month, std::stoi(row.archive_date.substr(2, 2)));
    // The year needs a column of its own, since two digits do not show the century: "79" stands
    // for 2079 and "80" for 1980.
    EXPECT_EQ(date->year, row.year);
  }
}

}  // namespace
}  // namespace bw
