/*
 * Writes held names to the console before a name shown as four texts, so names appear in order.
 */
#include "summariser/progress_row.h"

namespace bw {

BW_LOCATION_RANGE(16000);

ProgressRow::ProgressRow(Console& console) : console_(console), row_(console.cursor_row()) {}

void ProgressRow::show_held() {
  if (held_extent_ == 0) return;
  console_.place_cursor(row_, kColumn);
  console_.write({held_, held_extent_});
  // Names of 10 and then 4 characters leave 27 characters to write but the cursor 21 along, at
  // column 42.
  if (held_cursor_ != held_extent_) {
    console_.place_cursor(row_, kColumn + static_cast<int>(held_cursor_));
  }
  held_extent_ = 0;
  held_names_ = 0;
}

void ProgressRow::show_four_texts(std::string_view name) {
  show_held();
  console_.place_cursor(row_, kColumn);
  console_.write("(");
  console_.write_glyphs(name);
  console_.write(")");
  console_.write(kBlanks);
}

void ProgressRow::show_done() {
  console_.place_cursor(row_, kColumn);
  console_.write_line("done!                              ");  // and 30 blanks
}

}  // namespace bw
