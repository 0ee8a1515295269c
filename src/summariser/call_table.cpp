#include "summariser/call_table.h"

namespace bw {

BW_LOCATION_RANGE(12000);

CallTable::CallTable(platform::Memory& memory) : texts_(memory), records_(memory), items_(memory) {
  records_.push_back({});
}

void CallTable::discard() noexcept {
  // Clearing gives the blocks back without asking for any.
  items_.clear();
  records_.clear();
  texts_.clear();
}

}  // namespace bw
