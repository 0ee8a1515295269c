#pragma once
// The call table: one record per call of the log, in the order met, each with its name entry,
// its call line and four item lists. It grows with the log; all texts live in one append-only
// store, so a record or an item costs a few words beside its text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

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
    return (record(call).flags >> static_cast<int>(list)) & 1;
  }
  // What a call knows beyond its texts, for data output, which may not split the call line
  // again: the speed may hold blanks, and a logon time taken from a short line is shorter than
  // five characters. Both begin the call line from its logon line on, and are empty for a call
  // that has none.
  bool has_logon_line(std::size_t call) const { return (record(call).flags & kHasLogon) != 0; }
  std::string_view speed(std::size_t call) const {
    return call_line(call).substr(0, record(call).speed_length);
  }
  std::string_view logon_time(std::size_t call) const {
    const Record& r = record(call);
    if ((r.flags & kHasLogon) == 0) return {};
    return call_line(call).substr(r.speed_length + 1, (r.flags >> kLogonLengthShift) & kLogonMask);
  }
  // Every call but the current one ended with a logoff line, and has its length in minutes.
  bool logged_off(std::size_t call) const { return call < records_.size(); }
  int minutes(std::size_t call) const {  // of a call logged off
    const int minutes = record(call).minutes;
    return minutes != kWideMinutes ? minutes : wide_minutes(call);
  }
  // Calls f(std::string_view) for each item of one list of a call, in the order met.
  template <typename F>
  void for_each_item(std::size_t call, ItemList list, F&& f) const {
    const std::size_t end = items_end(call);
    for (std::size_t i = record(call).first_item; i < end; ++i) {
      if (items_[i].list() == list) f(view(items_[i].text));
    }
  }
  // Calls f(ItemList, std::string_view) for each item of a call, whatever its list, in the
  // order met.
  template <typename F>
  void for_each_item(std::size_t call, F&& f) const {
    const std::size_t end = items_end(call);
    for (std::size_t i = record(call).first_item; i < end; ++i) {
      const Item& item = items_[i];
      f(item.list(), view(item.text));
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
  // A logon: the call line becomes the speed text, a blank, the logon time and " for", and the
  // record keeps how long the two are.
  void set_logon_call_line(std::string_view speed, std::string_view logon_time,
                           Location where = BW_HERE) {
    if (speed.size() > kMaxSpeed || logon_time.size() > kLogonMask) [[unlikely]] {
      raise_failure(error::out_of_string_space, where);  // longer than any line gives
    }
    Record& r = records_.back();
    r.call_line = texts_.store({speed, " ", logon_time, " for"}, where);
    r.speed_length = static_cast<std::uint8_t>(speed.size());
    r.flags = static_cast<std::uint8_t>((r.flags & kListBits) | kHasLogon |
                                        logon_time.size() << kLogonLengthShift);
  }
  // The length of the current call, as its logoff line gives it.
  void set_minutes(int minutes, Location where = BW_HERE) {
    if (minutes > kNarrowMinutes || minutes < -kNarrowMinutes) [[unlikely]] {
      set_wide_minutes(minutes, where);
      return;
    }
    records_.back().minutes = static_cast<std::int16_t>(minutes);
  }
  template <std::size_t N>
  void add_item(ItemList list, const std::string_view (&pieces)[N], Location where = BW_HERE) {
    TextPlace text = texts_.store(pieces, where);
    text.set_tag(static_cast<unsigned>(list));
    with_memory(where, [&] { items_.push_back({text}); });
    records_.back().flags |= static_cast<std::uint8_t>(1u << static_cast<int>(list));
  }
  // A logoff: the next record becomes the current call.
  void next_call(Location where = BW_HERE) {
    const Record next{{}, {}, static_cast<std::uint32_t>(items_.size())};
    with_memory(where, [&] { records_.push_back(next); });
  }

  // After a fatal error nothing reads the table again: gives back the room of its texts and
  // records, so that the error report and the end of the program have memory to run on.
  void discard() noexcept;

  // Bytes of text that the table keeps.
  std::size_t text_bytes() const { return texts_.bytes(); }

 private:
  // Bits 0 to 3: list n holds at least one item; 4 to 6: the logon time's length; 7: a logon
  // line was met.
  static constexpr unsigned kListBits = 0x0F;
  static constexpr int kLogonLengthShift = 4;
  static constexpr unsigned kLogonMask = 0x07;
  static constexpr unsigned kHasLogon = 0x80;
  static constexpr std::size_t kMaxSpeed = 0xFF;
  // Minutes beyond these, which only times of three digits or more give, are kept apart.
  static constexpr int kNarrowMinutes = 0x7FFF;
  static constexpr std::int16_t kWideMinutes = -0x8000;

  // The speed length, the flags and the minutes fill what would be padding.
  struct Record {
    TextPlace name_entry;
    TextPlace call_line;
    std::uint32_t first_item = 0;  // items of a call stand together, in the order met
    std::uint8_t flags = 0;
    std::uint8_t speed_length = 0;
    std::int16_t minutes = 0;  // kWideMinutes: in wide_minutes_
  };
  static_assert(sizeof(Record) == 24);
  struct WideMinutes {
    std::size_t call;
    int minutes;
  };
  struct Item {
    TextPlace text;  // tagged with its list
    ItemList list() const { return static_cast<ItemList>(text.tag()); }
  };

  const Record& record(std::size_t call) const { return records_[call - 1]; }
  // Where the items of the next call begin.
  std::size_t items_end(std::size_t call) const {
    return call < records_.size() ? records_[call].first_item : items_.size();
  }
  std::string_view view(TextPlace place) const { return texts_.view(place); }
  int wide_minutes(std::size_t call) const;
  void set_wide_minutes(int minutes, Location where);

  TextStore texts_;
  Blocks<Record, 12, 18> records_;         // 96 KiB, then 6 MiB at a time
  Blocks<Item, 13, 18> items_;             // 64 KiB, then 2 MiB at a time
  std::vector<WideMinutes> wide_minutes_;  // by call
};

}  // namespace bw
