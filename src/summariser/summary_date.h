#pragma once
#include <string>
#include <string_view>

#include "channels/failure.h"

namespace bw {

// The last two characters of "00" and the text.
std::string pad2(std::string_view text, Location where = BW_HERE);

struct SummaryDate {
  int day;
  int month;
  int year;                  // two digits
  std::string archive_date;  // DDMMYY
};

// The day before the run date given as MM-DD-YYYY.
SummaryDate day_before(std::string_view date_text);

}  // namespace bw
