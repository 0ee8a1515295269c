#include "summariser/call_table.h"

#include <cstring>

namespace bw {

BW_LOCATION_RANGE(12000);

namespace {

// Most pieces are a few bytes, for which a call costs more than the copy: loads of fixed size,
// overlapping in the middle, never reading or writing past the piece.
void copy_piece(char* out, const char* in, std::size_t size) {
  if (size > 16) {
    std::memcpy(out, in, size);
  } else if (size >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + size - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + size - 8, &tail, 8);
  } else if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

}  // namespace

CallTable::CallTable() { records_.emplace_back(); }

CallTable::Text CallTable::store(std::initializer_list<std::string_view> pieces, Location where) {
  std::size_t length = 0;
  for (auto piece : pieces) length += piece.size();
  if (length == 0) return {};
  // Beyond what a reference can hold there is no room for the text.
  if (length > kMaxText) raise_failure(error::out_of_string_space, where);
  if (chunk_used_ + length > kChunkSize) {
    if (chunks_.size() >= (std::size_t{1} << kChunkBits)) {
      raise_failure(error::out_of_string_space, where);
    }
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    chunk_used_ = 0;
  }
  const Text text{static_cast<std::uint32_t>(chunks_.size() - 1),
                  static_cast<std::uint32_t>(chunk_used_ << kLengthBits | length)};
  char* out = chunks_.back().get() + chunk_used_;
  for (auto piece : pieces) {
    // An empty view may hold no pointer; copy_piece does not touch it.
    copy_piece(out, piece.data(), piece.size());
    out += piece.size();
  }
  chunk_used_ += length;
  text_bytes_ += length;
  return text;
}

void CallTable::discard() noexcept {
  // Clearing gives the blocks back without asking for any.
  items_.clear();
  records_.clear();
  chunks_.clear();
  chunk_used_ = kChunkSize;
  text_bytes_ = 0;
}

void CallTable::set_name_entry(std::initializer_list<std::string_view> pieces, Location where) {
  with_memory(where, [&] { records_.back().name_entry = store(pieces, where); });
}

void CallTable::set_call_line(std::initializer_list<std::string_view> pieces, Location where) {
  with_memory(where, [&] { records_.back().call_line = store(pieces, where); });
}

void CallTable::add_item(ItemList list, std::initializer_list<std::string_view> pieces,
                         Location where) {
  with_memory(where, [&] {
    Text text = store(pieces, where);
    text.chunk |= static_cast<std::uint32_t>(list) << kChunkBits;
    items_.push_back({text});
    records_.back().lists |= static_cast<std::uint8_t>(1u << static_cast<int>(list));
  });
}

void CallTable::next_call(Location where) {
  with_memory(where, [&] {
    records_.emplace_back();
    records_.back().first_item = static_cast<std::uint32_t>(items_.size());
  });
}

}  // namespace bw
