#include "summariser/call_table.h"

#include <utility>

namespace bw {

BW_LOCATION_RANGE(12000);

CallTable::CallTable(platform::Memory& memory)
    : text_blocks_(memory), records_(memory), items_(memory) {
  records_.push_back({});
}

void CallTable::make_room(std::size_t length, Location where) {
  // Beyond what a reference can hold there is no room for the text.
  if (length > kMaxText) raise_failure(error::out_of_string_space, where);
  if (chunks_.size() >= (std::size_t{1} << kChunkBits)) {
    raise_failure(error::out_of_string_space, where);
  }
  with_memory(where, [&] {
    chunks_.reserve(chunks_.size() + 1);
    if (spare_chunk_ != nullptr) {
      chunks_.push_back(std::exchange(spare_chunk_, nullptr));
    } else if (chunks_.empty()) {
      // A short log's texts fit the first chunk, on ordinary pages.
      chunks_.push_back(static_cast<char*>(text_blocks_.take(kChunkSize, false)));
    } else {
      static_assert(2 * kChunkSize % platform::Memory::kLargePage == 0);
      char* block = static_cast<char*>(text_blocks_.take(2 * kChunkSize, true));
      chunks_.push_back(block);
      spare_chunk_ = block + kChunkSize;
    }
  });
  chunk_ = chunks_.back();
  chunk_used_ = 0;
}

void CallTable::discard() noexcept {
  // Clearing gives the blocks back without asking for any.
  items_.clear();
  records_.clear();
  text_blocks_.clear();
  chunks_.clear();
  chunk_ = spare_chunk_ = nullptr;
  chunk_used_ = kChunkSize;
  text_bytes_ = 0;
}

}  // namespace bw
