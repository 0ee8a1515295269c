#include "summariser/call_table.h"

namespace bw {

BW_LOCATION_RANGE(12000);

CallTable::CallTable() { records_.push_back({}); }

void CallTable::make_room(std::size_t length, Location where) {
  // Beyond what a reference can hold there is no room for the text.
  if (length > kMaxText) raise_failure(error::out_of_string_space, where);
  if (chunks_.size() >= (std::size_t{1} << kChunkBits)) {
    raise_failure(error::out_of_string_space, where);
  }
  with_memory(where,
              [&] { chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize)); });
  chunk_ = chunks_.back().get();
  chunk_used_ = 0;
}

void CallTable::discard() noexcept {
  // Clearing gives the blocks back without asking for any.
  items_.clear();
  records_.clear();
  chunks_.clear();
  chunk_ = nullptr;
  chunk_used_ = kChunkSize;
  text_bytes_ = 0;
}

}  // namespace bw
