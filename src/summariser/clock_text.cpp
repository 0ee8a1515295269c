/*
 * Turns the clock's time and date into fixed-width text, each function taking a single reading so
 * that all the parts belong to the same moment.
 */
#include "summariser/clock_text.h"

#include <cstdio>

#include "base/location.h"

namespace bw {

BW_LOCATION_RANGE(15000);

namespace {

std::string two_digits(int value) {
  char text[8];
  // The remainder limits this to two digits: 7 gives "07", 123 gives "23".
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

std::string time_text(platform::Clock& clock) {
  const platform::DateTime now = clock.now();
  return two_digits(now.hour) + ":" + two_digits(now.minute) + ":" + two_digits(now.second);
}

std::string date_text(platform::Clock& clock) {
  const platform::DateTime now = clock.now();
  char year[8];
  std::snprintf(year, sizeof year, "%04d", now.year % 10000);
  return two_digits(now.month) + "-" + two_digits(now.day) + "-" + year;
}

}  // namespace bw
