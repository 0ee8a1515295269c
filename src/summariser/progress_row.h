#pragma once
// The progress row of the log scan: the row of "Reading BW.LOG...", on which each caller's name
// is shown right after that message (from column 21 for BW.LOG) as the caller's logon line is
// met, and "done!" once the log is read.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/console.h"

namespace bw {

class ProgressRow {
 public:
  // From where the console's cursor stands, or from the start of the next row when the rest of
  // the row cannot hold "done!" and its blanks; a cursor that waits after the last column of row
  // 24 first moves on to the start of a row.
  explicit ProgressRow(Console& console);

  // "(", the name, ")" and 15 blanks, four texts, each written on a new row when it does not fit
  // in the rest of the row (Console::write); the blanks wipe a longer name shown before.
  //
  // The usual name, with its parentheses and blanks, ends inside the row and holds no byte
  // below 20h, where every control byte lies. Such texts go first to a copy of the row: one
  // write of the row's latest state then leaves the console as all of them would have. It is
  // made every 64 names and before anything else reaches the console: still far more often
  // than any view draws. A log holds a name for every call, so this copy is inline.
  void show_name(std::string_view name) {
    const std::size_t length = name.size() + kAround;
    if (length > held_room_ || holds_control_range(name)) {
      show_four_texts(name);
      return;
    }
    held_[0] = '(';
    if (!name.empty()) std::memcpy(held_ + 1, name.data(), name.size());
    held_[1 + name.size()] = ')';
    std::memcpy(held_ + 2 + name.size(), kBlanks.data(), kBlanks.size());
    held_extent_ = std::max(held_extent_, length);
    held_cursor_ = length;
    if (++held_names_ == kNamesPerShow) show_held();
  }

  // The names held back, onto the console.
  void show_held();

  // "done!" and 30 blanks over the last name, and the line ended.
  void show_done();

 private:
  static constexpr std::string_view kBlanks = "               ";  // 15
  static constexpr std::size_t kAround = 2 + kBlanks.size();      // "(", ")" and blanks
  static constexpr std::string_view kDone = "done!                              ";  // 30 blanks
  // The last column from which "done!" and its blanks end before column 80, so that the line end
  // that follows them stays on the row.
  static constexpr int kLastColumn = kColumns - static_cast<int>(kDone.size());
  static constexpr int kNamesPerShow = 64;

  static bool holds_control_range(std::string_view text) {
    unsigned below = 0;
    for (const char c : text) below |= static_cast<unsigned char>(c) < 0x20;
    return below != 0;
  }
  void show_four_texts(std::string_view name);

  Console& console_;
  const int row_;
  const int column_;
  // A text from the column up to this length ends before column 80.
  const std::size_t held_room_;
  // The row from the column as the texts since the last show left it: how far they reached and
  // where the last one left the cursor.
  char held_[kColumns] = {};
  std::size_t held_extent_ = 0, held_cursor_ = 0;
  int held_names_ = 0;
};

}  // namespace bw
