#pragma once
// Memory taken from the host in blocks that never move: arrays that grow a block at a time, and
// an append-only store of texts, each found again by a place of eight bytes. A short log touches
// little memory, and a year of calls costs little beside its texts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/location.h"
#include "platform/memory.h"

namespace bw {

// The blocks taken from the host's memory, each given back with it.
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

// Where a text stands in a TextStore: its chunk, its offset in the chunk and its length, in
// eight bytes. The two high bits of the chunk number are the store's user's, for a tag of its
// own; the store ignores them.
class TextPlace {
 public:
  static constexpr int kLengthBits = 12;  // a text joins pieces of lines of 255 bytes at most
  static constexpr int kChunkBits = 30;
  static constexpr std::size_t kMaxLength = (1u << kLengthBits) - 1;
  static constexpr std::size_t kChunks = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kChunkSize = std::size_t{1} << (32 - kLengthBits);

  TextPlace() = default;
  TextPlace(std::size_t chunk, std::size_t offset, std::size_t length)
      : chunk_(static_cast<std::uint32_t>(chunk)),
        offset_length_(static_cast<std::uint32_t>(offset << kLengthBits | length)) {}

  std::size_t chunk() const { return chunk_ & ((1u << kChunkBits) - 1); }
  std::size_t offset() const { return offset_length_ >> kLengthBits; }
  std::size_t length() const { return offset_length_ & ((1u << kLengthBits) - 1); }
  unsigned tag() const { return chunk_ >> kChunkBits; }
  // Given once, to a place that has none: 0 to 3.
  void set_tag(unsigned tag) { chunk_ |= static_cast<std::uint32_t>(tag) << kChunkBits; }

 private:
  std::uint32_t chunk_ = 0;          // tag << kChunkBits | chunk
  std::uint32_t offset_length_ = 0;  // offset << kLengthBits | length
};

// Texts, each stored once and never changed, in chunks of 1 MiB: the first on ordinary pages,
// then two at a time on large pages.
class TextStore {
 public:
  explicit TextStore(platform::Memory& memory) : blocks_(memory) {}

  std::string_view view(TextPlace place) const {
    return place.length() == 0
               ? std::string_view{}
               : std::string_view(chunks_[place.chunk()] + place.offset(), place.length());
  }

  // The pieces joined, as one text; error 14 at `where` when there is no room for it. The
  // pieces are a braced list, whose length the compiler knows, so that the joining is done
  // inline.
  template <std::size_t N>
  TextPlace store(const std::string_view (&pieces)[N], Location where) {
    std::size_t length = 0;
    for (const std::string_view piece : pieces) length += piece.size();
    if (length == 0) return {};
    if (length > TextPlace::kMaxLength || length > TextPlace::kChunkSize - chunk_used_)
        [[unlikely]] {
      make_room(length, where);
    }
    const TextPlace place(chunks_.size() - 1, chunk_used_, length);
    char* out = chunk_ + chunk_used_;
    for (const std::string_view piece : pieces) {
      // An empty view may hold no pointer; copy_piece does not touch it.
      copy_piece(out, piece.data(), piece.size());
      out += piece.size();
    }
    chunk_used_ += length;
    bytes_ += length;
    return place;
  }

  // Bytes of text stored.
  std::size_t bytes() const { return bytes_; }

  // Gives every chunk back without asking for any memory.
  void clear() noexcept;

 private:
  // A text of `length` bytes does not fit the current chunk: a new one, or error 14 (also for
  // a text longer than a place holds).
  void make_room(std::size_t length, Location where);

  // A piece of one to two words as its first word and its last, which overlap for a shorter one.
  template <typename Word>
  static void copy_head_and_tail(char* out, const char* in, std::size_t size) {
    Word head, tail;
    std::memcpy(&head, in, sizeof head);
    std::memcpy(&tail, in + size - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + size - sizeof tail, &tail, sizeof tail);
  }

  // Most pieces are a few bytes, for which a call costs more than the copy: loads of fixed
  // size, overlapping in the middle, never reading or writing past the piece.
  static void copy_piece(char* out, const char* in, std::size_t size) {
    if (size > 16) {
      std::memcpy(out, in, size);
    } else if (size >= 8) {
      copy_head_and_tail<std::uint64_t>(out, in, size);
    } else if (size >= 4) {
      copy_head_and_tail<std::uint32_t>(out, in, size);
    } else if (size > 0) {
      out[0] = in[0];
      out[size / 2] = in[size / 2];
      out[size - 1] = in[size - 1];
    }
  }

  TakenBlocks blocks_;
  std::vector<char*> chunks_;
  char* chunk_ = nullptr;        // the last chunk
  char* spare_chunk_ = nullptr;  // the second half of the last block of two chunks
  std::size_t chunk_used_ = TextPlace::kChunkSize;
  std::size_t bytes_ = 0;
};

}  // namespace bw
