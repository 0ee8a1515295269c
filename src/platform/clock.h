/*
 * Date and time behind an interface; a default DateTime is midnight, 1 January 1980.
 */
#pragma once

namespace bw::platform {

struct DateTime {
  int year = 1980;  // full year
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
};

}  // namespace bw::platform
