#include "summariser/block_store.h"

#include <utility>

#include "base/failure.h"

namespace bw {

BW_LOCATION_RANGE(17000);

void TextStore::make_room(std::size_t length, Location where) {
  // Beyond what a place can hold there is no room for the text.
  if (length > TextPlace::kMaxLength) raise_failure(error::out_of_string_space, where);
  if (chunks_.size() >= TextPlace::kChunks) raise_failure(error::out_of_string_space, where);
  with_memory(where, [&] {
    chunks_.reserve(chunks_.size() + 1);
    if (spare_chunk_ != nullptr) {
      chunks_.push_back(std::exchange(spare_chunk_, nullptr));
    } else if (chunks_.empty()) {
      // A short log's texts fit the first chunk, on ordinary pages.
      chunks_.push_back(static_cast<char*>(blocks_.take(TextPlace::kChunkSize, false)));
    } else {
      static_assert(2 * TextPlace::kChunkSize % platform::Memory::kLargePage == 0);
      char* block = static_cast<char*>(blocks_.take(2 * TextPlace::kChunkSize, true));
      chunks_.push_back(block);
      spare_chunk_ = block + TextPlace::kChunkSize;
    }
  });
  chunk_ = chunks_.back();
  chunk_used_ = 0;
}

void TextStore::clear() noexcept {
  blocks_.clear();
  chunks_.clear();
  chunk_ = spare_chunk_ = nullptr;
  chunk_used_ = TextPlace::kChunkSize;
  bytes_ = 0;
}

}  // namespace bw
