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
#include "platform/memory.h"

namespace bw {

enum class ItemList : std::uint8_t { uploads = 0, downloads = 1, messages = 2, programs = 3 };

namespace call_table_detail {

// The blocks that a table took from the host's memory, each given back with it.
class TakenBlocks {
 public:
  explicit TakenBlocks(platform::Memory& memory) : memory_(memory) {}
  TakenBlocks(const TakenBlocks&) = delete;
  TakenBlocks& operator=(const TakenBlocks&) = delete;
  ~TakenBlocks() { clear(); }
  // A block that cannot be had raises std::bad_alloc, and nothing changes.
  void* take(std::size_t bytes, bool large_pages) {
    blocks_.emplace_back();
    try {
      blocks_.back() = {memory_.take(bytes, large_pages), bytes, large_pages};
    } catch (...) {
      blocks_.pop_back();
      throw;
    }
    return blocks_.back().at;
  }
  void clear() noexcept {
    for (const Block& block : blocks_) memory_.give_back(block.at, block.bytes, block.large_pages);
    blocks_.clear();
  }

 private:
  struct Block {
    void* at = nullptr;
    std::size_t bytes = 0;
    bool large_pages = false;
  };
  platform::Memory& memory_;
  std::vector<Block> blocks_;
};

// A growing array: a small first block of 2^kFirstShift elements, then blocks of 2^kShift on
// large pages. An element never moves, growing copies nothing, and a short log touches little
// memory.
template <typename T, int kFirstShift, int kShift>
class Blocks {
 public:
  explicit Blocks(platform::Memory& memory) : taken_(memory) {}
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t i) const { return *slot(i); }
  T& operator[](std::size_t i) { return *slot(i); }
  T& back() { return (*this)[size_ - 1]; }
  // A block that cannot be had raises std::bad_alloc, and nothing changes.
  void push_back(const T& value) {
    if (size_ == capacity_) [[unlikely]]
      add_block();
    std::construct_at(slot(size_), value);
    ++size_;
  }
  void clear() noexcept {
    taken_.clear();
    first_ = nullptr;
    blocks_.clear();
    size_ = capacity_ = 0;
  }

 private:
  static constexpr std::size_t kFirst = std::size_t{1} << kFirstShift;
  static constexpr std::size_t kMask = (std::size_t{1} << kShift) - 1;
  static_assert(sizeof(T) * (kMask + 1) % platform::Memory::kLargePage == 0);

  T* slot(std::size_t i) const {
    if (i < kFirst) return first_ + i;
    i -= kFirst;
    return blocks_[i >> kShift] + (i & kMask);
  }
  [[gnu::noinline]] void add_block() {
    if (first_ == nullptr) {
      first_ = static_cast<T*>(taken_.take(kFirst * sizeof(T), false));
      capacity_ = kFirst;
      return;
    }
    blocks_.emplace_back();
    try {
      blocks_.back() = static_cast<T*>(taken_.take((kMask + 1) * sizeof(T), true));
    } catch (...) {
      blocks_.pop_back();
      throw;
    }
    capacity_ += kMask + 1;
  }

  TakenBlocks taken_;
  T* first_ = nullptr;
  std::vector<T*> blocks_;
  std::size_t size_ = 0, capacity_ = 0;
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
  // The table's blocks come from `memory`.
  explicit CallTable(platform::Memory& memory = platform::free_store_memory());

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
                           : std::string_view(chunks_[chunk] + t.offset(), t.length());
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
  call_table_detail::TakenBlocks text_blocks_;
  std::vector<char*> chunks_;
  char* chunk_ = nullptr;        // the last chunk
  char* spare_chunk_ = nullptr;  // the second half of the last block of two chunks
  std::size_t chunk_used_ = kChunkSize;
  std::size_t text_bytes_ = 0;
  call_table_detail::Blocks<Record, 12, 18> records_;  // 96 KiB, then 6 MiB at a time
  call_table_detail::Blocks<Item, 13, 18> items_;      // 64 KiB, then 2 MiB at a time
};

}  // namespace bw
