/*
 * Interprets a byte stream as a terminal would and keeps the resulting screen, cursor and pen for
 * tests to inspect. The feed loop sends each byte to a control action, to the escape parser or to
 * the glyph writer, and each handler advances the index past what it used. Rows and columns count
 * from 1. Unsupported input records a test failure and parsing continues, so one feed can report
 * several. No partial input is kept between feeds: an escape sequence must arrive whole in one
 * call.
 */
#include "tiny_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bw::testing {

TinyTerminal::TinyTerminal(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      screen_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows) {}

std::string TinyTerminal::text(int r) const {
  std::string line;
  for (int c = 1; c <= columns_; ++c) line += at(r, c).glyph;
  return line;
}

void TinyTerminal::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Where char is signed, UTF-8 bytes would be negative and pass the test for control bytes
    // below 0x20.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) {
      i = sequence(bytes, i);
    } else if (byte == '\n') {
      line_feed();
      ++i;
    } else if (byte == '\r') {
      column = 1;
      waits_to_wrap = false;
      ++i;
    } else if (byte == '\a') {
      ++bells;
      ++i;
    } else if (byte == 0x18) {
      ++i;  // CAN: abandons a sequence; none is open between our calls
    } else if (byte < 0x20 || byte == 0x7f) {
      ADD_FAILURE() << "raw control byte " << int(byte) << " at " << i;
      ++i;
    } else {
      // The lead byte gives the character's length, so é (C3 A9) fills one cell as a two-byte
      // glyph.
      std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      const std::string glyph(bytes.substr(i, length));
      // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F; they pass the test for raw
      // control bytes above and have to be caught here.
      if (glyph.size() == 2 && static_cast<unsigned char>(glyph[0]) == 0xC2 &&
          static_cast<unsigned char>(glyph[1]) < 0xA0) {
        ADD_FAILURE() << "C1 control character at " << i;
      }
      put(glyph);
      i += length;
    }
  }
}

void TinyTerminal::put(const std::string& glyph) {
  // The wrap is put off until another glyph comes. On 80 columns the 80th glyph leaves the cursor
  // at column 80 with the flag set, and the 81st goes to column 1 of the next row. Wrapping at
  // once would scroll the screen as soon as its last cell was filled.
  if (waits_to_wrap) {
    waits_to_wrap = false;
    column = 1;
    line_feed();
  }
  // Cursor positioning stores its numbers unchecked and at() does no range check, so this test
  // keeps a glyph from being written outside screen_.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) {
    ADD_FAILURE() << "write outside the screen at " << row << "," << column;
    return;
  }
  at(row, column) = {glyph, foreground_, background_, blink_};
  if (column < columns_) {
    ++column;
  } else if (wrap_on) {
    waits_to_wrap = true;
  }
}

void TinyTerminal::line_feed() {
  ++line_feeds;
  waits_to_wrap = false;
  // Scrolling happens at the region's bottom row, not the screen's. With region 1 to 23 of 25
  // rows, a line feed on row 23 moves rows 2 to 23 up by one and blanks row 23; on row 24 it moves
  // the cursor down, and on row 25 it changes no row.
  if (row == bottom_) {
    for (int r = top_; r < bottom_; ++r) {
      for (int c = 1; c <= columns_; ++c) at(r, c) = at(r + 1, c);
    }
    for (int c = 1; c <= columns_; ++c) at(bottom_, c) = {" ", 39, background_, false};
  } else if (row < rows_) {
    ++row;
  }
}

std::size_t TinyTerminal::sequence(std::string_view bytes, std::size_t i) {
  if (i + 1 >= bytes.size()) {
    ADD_FAILURE() << "ESC at the end";
    return bytes.size();
  }
  if (bytes[i + 1] == '7') {
    saved_row_ = row, saved_column_ = column;
    return i + 2;
  }
  if (bytes[i + 1] == '8') {
    row = saved_row_, column = saved_column_;
    return i + 2;
  }
  if (bytes[i + 1] != '[') {
    ADD_FAILURE() << "unknown escape " << bytes[i + 1];
    return i + 2;
  }
  std::size_t end = i + 2;
  while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
  if (end >= bytes.size()) {
    ADD_FAILURE() << "unfinished sequence";
    return bytes.size();
  }
  std::string parameters(bytes.substr(i + 2, end - i - 2));
  const char final = bytes[end];
  const bool private_mode = !parameters.empty() && parameters[0] == '?';
  if (private_mode) parameters.erase(0, 1);
  std::vector<int> values;
  std::size_t from = 0;
  // The <= lets an empty parameter count as 0: "1;23" gives 1 and 23, "5;" gives 5 and 0, and ""
  // gives a single 0, which makes a bare ESC [ m a reset.
  while (from <= parameters.size()) {
    const std::size_t to = std::min(parameters.find(';', from), parameters.size());
    values.push_back(to > from ? std::stoi(parameters.substr(from, to - from)) : 0);
    from = to + 1;
  }
  if (private_mode && values == std::vector<int>{7} && (final == 'h' || final == 'l')) {
    wrap_on = final == 'h';
  } else if (!private_mode && final == 'H' && values.size() == 2) {
    // Both coordinates must be present; a bare ESC [ H falls through to the failure below.
    row = values[0], column = values[1];
    waits_to_wrap = false;
  } else if (!private_mode && final == 'r') {
    // Without two values the region is the whole screen again. Setting it also sends the cursor
    // home, so a program has to position the cursor afterwards.
    top_ = values.size() == 2 ? values[0] : 1;
    bottom_ = values.size() == 2 ? values[1] : rows_;
    row = column = 1;
    waits_to_wrap = false;
  } else if (!private_mode && final == 'm') {
    for (int value : values) sgr(value);
  } else if (!private_mode && final == 'J' && values == std::vector<int>{2}) {
    // Erased cells take the pen's current background, and the cursor stays where it is.
    for (auto& place : screen_) place = {" ", 39, background_, false};
  } else {
    ADD_FAILURE() << "unknown sequence " << parameters << final;
  }
  return end + 1;
}

// The pen lasts across sequences and feeds until a 0 resets it. Each value is judged by itself, so
// extended colours such as 38;5;n fail at the 38.
void TinyTerminal::sgr(int value) {
  if (value == 0) {
    foreground_ = 39, background_ = 49, blink_ = false;
  } else if (value == 5) {
    blink_ = true;
  } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
    foreground_ = value;
  } else if (value >= 40 && value <= 47) {
    background_ = value;
  } else {
    ADD_FAILURE() << "unexpected SGR " << value;
  }
}

}  // namespace bw::testing
