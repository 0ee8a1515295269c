/*
 * Sets up and empties the call table; minutes beyond a record's 16 bits go to a side list, sorted
 * because calls only advance.
 */
#include "summariser/call_table.h"

#include <algorithm>

namespace bw {

BW_LOCATION_RANGE(12000);

CallTable::CallTable(platform::Memory& memory) : texts_(memory), records_(memory), items_(memory) {
  // Call 1 is current at once, so records_.back() exists before any logoff.
  records_.push_back({});
}

int CallTable::wide_minutes(std::size_t call) const {
  const auto wide =
      std::lower_bound(wide_minutes_.begin(), wide_minutes_.end(), call,
                       [](const WideMinutes& w, std::size_t c) { return w.call < c; });
  return wide->minutes;
}

void CallTable::set_wide_minutes(int minutes, Location where) {
  const std::size_t call = current_index();
  if (!wide_minutes_.empty() && wide_minutes_.back().call == call) {
    wide_minutes_.back().minutes = minutes;
  } else {
    with_memory(where, [&] { wide_minutes_.push_back({call, minutes}); });
  }
  // Marked last, as the marker promises wide_minutes() an entry to find.
  records_.back().minutes = kWideMinutes;
}

void CallTable::discard() noexcept {
  // Clearing gives the blocks back without asking for any.
  items_.clear();
  records_.clear();
  texts_.clear();
  // A vector's clear() would keep its capacity; the swap frees it.
  std::vector<WideMinutes>().swap(wide_minutes_);
}

}  // namespace bw
