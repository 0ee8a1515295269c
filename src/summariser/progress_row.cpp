#include "summariser/progress_row.h"

namespace bw {

BW_LOCATION_RANGE(16000);

namespace {

// The cursor where the progress begins: as the next text would find it, on a row with room for
// "done!".
Console& settled(Console& console, int last_column) {
  console.settle_cursor();
  if (console.write_column() > last_column) console.line_end();
  return console;
}

}  // namespace

ProgressRow::ProgressRow(Console& console)
    : console_(settled(console, kLastColumn)),
      row_(console.cursor_row()),
      column_(console.write_column()),
      held_room_(static_cast<std::size_t>(kColumns - column_)) {}

void ProgressRow::show_held() {
  if (held_extent_ == 0) return;
  console_.place_cursor(row_, column_);
  console_.write({held_, held_extent_});
  if (held_cursor_ != held_extent_) {
    console_.place_cursor(row_, column_ + static_cast<int>(held_cursor_));
  }
  held_extent_ = 0;
  held_names_ = 0;
}

void ProgressRow::show_four_texts(std::string_view name) {
  show_held();
  console_.place_cursor(row_, column_);
  console_.write("(");
  console_.write_glyphs(name);
  console_.write(")");
  console_.write(kBlanks);
}

void ProgressRow::show_done() {
  console_.place_cursor(row_, column_);
  console_.write_line(kDone);
}

}  // namespace bw
