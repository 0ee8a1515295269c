#pragma once
// The call table: one record per call of the log, in the order met, each with its name entry,
// its call line and four item lists. It grows with the log; all texts live in one append-only
// store, so a record or an item costs a few words beside its text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace bw {

enum class ItemList : std::uint8_t { uploads = 0, downloads = 1, messages = 2, programs = 3 };

namespace call_table_detail {

// A growing array in blocks of 2^kShift elements: an element never moves, growing copies
// nothing, and the blocks are few enough to be given back quickly.
template <typename T, int kShift>
class Blocks {
 public:
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  T& operator[](std::size_t i) { return blocks_[i >> kShift][i & kMask]; }
  T& back() { return (*this)[size_ - 1]; }
  // A block that cannot be had raises std::bad_alloc, and nothing changes.
  void push_back(const T& value) {
    if ((size_ & kMask) == 0) [[unlikely]]
      add_block();
    (*this)[size_++] = value;
  }
  void clear() noexcept {
    blocks_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  [[gnu::noinline]] void add_block() {
    blocks_.push_back(std::make_unique_for_overwrite<T[]>(kMask + 1));
  }
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

// Most pieces are a few bytes, for which a call costs more than the copy: loads of fixed size,
// overlapping in the middle, never reading or writing past the piece.
inline void copy_piece(char* out, const char* in, std::size_t size) {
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

}  // namespace call_table_detail

class CallTable {
 public:
  CallTable();

  // Records are numbered from 1; the last one is the current call.
  std::size_t current_index() const { return records_.size(); }
  std::string_view name_entry(std::size_t call) const { return view(record(call).name_entry); }
  std::string_view call_line(std::size_t call) const { return view(record(call).call_line); }
  bool has_items(std::size_t call, ItemList list) const {
    return (record(call).lists >> static_cast<int>(list)) & 1;
  }
  // Calls f(std::string_view) for each item of one list of a call, in the order met.
  template <typename F>
  void for_each_item(std::size_t call, ItemList list, F&& f) const {
    const std::size_t end = call < records_.size() ? records_[call].first_item : items_.size();
    for (std::size_t i = record(call).first_item; i < end; ++i) {
      if (items_[i].list() == list) f(view(items_[i].text));
    }
  }

  // The scan's changes, all to the current call. Each text is the pieces joined. The pieces are
  // a braced list, whose length the compiler knows, so that the joining is done inline.
  template <std::size_t N>
  void set_name_entry(const std::string_view (&pieces)[N], Location where = BW_HERE) {
    records_.back().name_entry = store(pieces, where);
  }
  template <std::size_t N>
  void set_call_line(const std::string_view (&pieces)[N], Location where = BW_HERE) {
    records_.back().call_line = store(pieces, where);
  }
  template <std::size_t N>
  void add_item(ItemList list, const std::string_view (&pieces)[N], Location where = BW_HERE) {
    Text text = store(pieces, where);
    text.chunk |= static_cast<std::uint32_t>(list) << kChunkBits;
    with_memory(where, [&] { items_.push_back({text}); });
    records_.back().lists |= static_cast<std::uint8_t>(1u << static_cast<int>(list));
  }
  // A logoff: the next record becomes the current call.
  void next_call(Location where = BW_HERE) {
    const Record next{{}, {}, static_cast<std::uint32_t>(items_.size()), 0};
    with_memory(where, [&] { records_.push_back(next); });
  }

  // After a fatal error nothing reads the table again: gives back the room of its texts and
  // records, so that the error report and the end of the program have memory to run on.
  void discard() noexcept;

  // Bytes of text that the table keeps.
  std::size_t text_bytes() const { return text_bytes_; }

 private:
  // Where a text stands: its chunk, its offset in the chunk and its length, in eight bytes, so
  // that a year of calls costs little beside its texts.
  struct Text {
    std::uint32_t chunk = 0;
    std::uint32_t offset_length = 0;  // offset << kLengthBits | length
    std::size_t offset() const { return offset_length >> kLengthBits; }
    std::size_t length() const { return offset_length & ((1u << kLengthBits) - 1); }
  };
  struct Record {
    Text name_entry;
    Text call_line;
    std::uint32_t first_item = 0;  // items of a call stand together, in the order met
    std::uint8_t lists = 0;        // bit n: list n holds at least one item
  };
  struct Item {
    Text text;  // the list in the two high bits of the chunk number
    ItemList list() const { return static_cast<ItemList>(text.chunk >> kChunkBits); }
  };

  const Record& record(std::size_t call) const { return records_[call - 1]; }
  std::string_view view(Text t) const {
    const std::size_t chunk = t.chunk & ((1u << kChunkBits) - 1);
    return t.length() == 0 ? std::string_view{}
                           : std::string_view(chunks_[chunk].get() + t.offset(), t.length());
  }

  template <std::size_t N>
  Text store(const std::string_view (&pieces)[N], Location where) {
    std::size_t length = 0;
    for (const std::string_view piece : pieces) length += piece.size();
    if (length == 0) return {};
    if (length > kMaxText || length > kChunkSize - chunk_used_) [[unlikely]] {
      make_room(length, where);
    }
    const Text text{static_cast<std::uint32_t>(chunks_.size() - 1),
                    static_cast<std::uint32_t>(chunk_used_ << kLengthBits | length)};
    char* out = chunk_ + chunk_used_;
    for (const std::string_view piece : pieces) {
      // An empty view may hold no pointer; copy_piece does not touch it.
      call_table_detail::copy_piece(out, piece.data(), piece.size());
      out += piece.size();
    }
    chunk_used_ += length;
    text_bytes_ += length;
    return text;
  }
  // A text of `length` bytes does not fit the current chunk: a new one, or error 14 (also for
  // a text longer than a reference holds).
  void make_room(std::size_t length, Location where);

  static constexpr int kLengthBits = 12;  // a text joins pieces of lines of 255 bytes at most
  static constexpr int kChunkBits = 30;
  static constexpr std::size_t kMaxText = (1u << kLengthBits) - 1;
  static constexpr std::size_t kChunkSize = 1 << (32 - kLengthBits);
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* chunk_ = nullptr;  // the last chunk
  std::size_t chunk_used_ = kChunkSize;
  std::size_t text_bytes_ = 0;
  call_table_detail::Blocks<Record, 12> records_;
  call_table_detail::Blocks<Item, 13> items_;
};

}  // namespace bw
