#pragma once
// The call table: one record per call of the log, in the order met, each with its name entry,
// its call line and four item lists. It grows with the log; all texts live in one append-only
// store, so a record or an item costs a few words beside its text.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace bw {

enum class ItemList : std::uint8_t { uploads = 0, downloads = 1, messages = 2, programs = 3 };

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

  // The scan's changes, all to the current call. Each text is the pieces joined.
  void set_name_entry(std::initializer_list<std::string_view> pieces, Location where = BW_HERE);
  void set_call_line(std::initializer_list<std::string_view> pieces, Location where = BW_HERE);
  void add_item(ItemList list, std::initializer_list<std::string_view> pieces,
                Location where = BW_HERE);
  // A logoff: the next record becomes the current call.
  void next_call(Location where = BW_HERE);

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
  Text store(std::initializer_list<std::string_view> pieces, Location where);

  static constexpr int kLengthBits = 12;  // a text joins pieces of lines of 255 bytes at most
  static constexpr int kChunkBits = 30;
  static constexpr std::size_t kMaxText = (1u << kLengthBits) - 1;
  static constexpr std::size_t kChunkSize = 1 << (32 - kLengthBits);
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunk_used_ = kChunkSize;
  std::size_t text_bytes_ = 0;
  std::deque<Record> records_;
  std::deque<Item> items_;
};

}  // namespace bw
