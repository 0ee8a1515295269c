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

#include "channels/failure.h"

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
      if (items_[i].list == list) f(view(items_[i].text));
    }
  }

  // The scan's changes, all to the current call. Each text is the pieces joined.
  void set_name_entry(std::initializer_list<std::string_view> pieces,
                      Location where = BW_HERE);
  void set_call_line(std::initializer_list<std::string_view> pieces,
                     Location where = BW_HERE);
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
  struct Text {
    std::uint32_t chunk = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Record {
    Text name_entry;
    Text call_line;
    std::uint32_t first_item = 0;  // items of a call stand together, in the order met
    std::uint8_t lists = 0;        // bit n: list n holds at least one item
  };
  struct Item {
    Text text;
    ItemList list;
  };

  const Record& record(std::size_t call) const { return records_[call - 1]; }
  std::string_view view(Text t) const {
    return t.length == 0 ? std::string_view{} : std::string_view(chunks_[t.chunk].get() + t.offset, t.length);
  }
  Text store(std::initializer_list<std::string_view> pieces);

  static constexpr std::size_t kChunkSize = 1 << 20;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunk_used_ = kChunkSize;
  std::size_t text_bytes_ = 0;
  std::deque<Record> records_;
  std::deque<Item> items_;
};

}  // namespace bw
