#pragma once
// The clock's time and date as the console shows them, read afresh at each call.
#include <string>

#include "platform/clock.h"

namespace bw {

// HH:MM:SS on the 24-hour clock.
std::string time_text(platform::Clock& clock);
// MM-DD-YYYY.
std::string date_text(platform::Clock& clock);

}  // namespace bw
