/*
 * Writes the console as plain text, without attributes: a row as it scrolls off, then once, at the
 * finish, the rows still on the screen, so that the lines come out in order.
 */
#include "platform/transcript_view.h"

#include "platform/host_text.h"

namespace bw::platform {

namespace {

// Both show as an empty cell.
bool blank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0x00; }

}  // namespace

std::string transcript_line(const Cell* row) {
  int length = kColumns;
  while (length > 0 && blank(row[length - 1])) --length;
  std::string line;
  for (int column = 0; column < length; ++column) line += cp437_glyph(row[column].ch);
  line += '\n';
  return line;
}

std::string transcript_rows(const Frame& frame) {
  // The cursor's row counts even when blank; only rows below it are searched for text. With the
  // cursor on row 5 and text on row 25, all 25 rows come out.
  int last = frame.wrap_pending ? kWindowRows : frame.row;
  for (int row = kRows; row > last; --row) {
    const Cell* cells = &frame.at(row, 1);
    bool text = false;
    for (int column = 0; column < kColumns && !text; ++column) text = !blank(cells[column]);
    if (text) {
      last = row;
      break;
    }
  }
  std::string out;
  for (int row = 1; row <= last; ++row) out += transcript_line(&frame.at(row, 1));
  return out;
}

void TranscriptView::row_scrolled_off(const Cell* row) {
  if (!finished_) output_(transcript_line(row));
}

void TranscriptView::finish(const Frame& frame) {
  if (finished_) return;
  finished_ = true;
  output_(transcript_rows(frame));
  flush_();
}

}  // namespace bw::platform
