#pragma once
// The call table: one record per call of the log, in the order met, each with its name entry,
// its call line and four item lists. It grows with the log; all texts live in one append-only
// store, so a record or an item costs a few words beside its text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "platform/memory.h"
#include "summariser/block_store.h"

namespace bw {

enum class ItemList : std::uint8_t { uploads = 0, downloads = 1, messages = 2, programs = 3 };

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
    records_.back().name_entry = texts_.store(pieces, where);
  }
  template <std::size_t N>
  void set_call_line(const std::string_view (&pieces)[N], Location where = BW_HERE) {
    records_.back().call_line = texts_.store(pieces, where);
  }
  template <std::size_t N>
  void add_item(ItemList list, const std::string_view (&pieces)[N], Location where = BW_HERE) {
    TextPlace text = texts_.store(pieces, where);
    text.set_tag(static_cast<unsigned>(list));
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
  std::size_t text_bytes() const { return texts_.bytes(); }

 private:
  struct Record {
    TextPlace name_entry;
    TextPlace call_line;
    std::uint32_t first_item = 0;  // items of a call stand together, in the order met
    std::uint8_t lists = 0;        // bit n: list n holds at least one item
  };
  struct Item {
    TextPlace text;  // tagged with its list
    ItemList list() const { return static_cast<ItemList>(text.tag()); }
  };

  const Record& record(std::size_t call) const { return records_[call - 1]; }
  std::string_view view(TextPlace place) const { return texts_.view(place); }

  TextStore texts_;
  Blocks<Record, 12, 18> records_;  // 96 KiB, then 6 MiB at a time
  Blocks<Item, 13, 18> items_;      // 64 KiB, then 2 MiB at a time
};

}  // namespace bw
