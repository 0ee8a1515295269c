#include "console/console.h"

#include <algorithm>

namespace bw {

BW_LOCATION_RANGE(8000);

Console::Console(Video& video, Keyboard& keyboard) : video_(video), keyboard_(keyboard) {
  const CursorPosition start = video_.start_cursor();
  frame_.row = start.row;
  frame_.column = start.column;
}

// While a wrap is pending the stored row can be 25, but the scroll to come puts the cursor on row
// 24.
int Console::cursor_row() const { return frame_.wrap_pending ? kWindowRows : frame_.row; }

int Console::write_column() const { return frame_.wrap_pending ? 1 : frame_.column; }

namespace {

// The bytes that act rather than show; every other byte is a glyph.
constexpr bool is_control(std::uint8_t byte) {
  switch (byte) {
    case 0x07:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F: return true;
    default: return false;
  }
}

}  // namespace

void Console::write(std::string_view text) {
  auto change = [&] { write_now(text, true); };
  video_.change(frame_, change);
}

void Console::write_glyphs(std::string_view text) {
  auto change = [&] { write_now(text, false); };
  video_.change(frame_, change);
}

void Console::write_now(std::string_view text, bool obey_controls) {
  const int length = static_cast<int>(text.size());
  // Five bytes at column 76 end at 76 + 5 - 1 = 80 and stay; at column 77 they reach 81 and start
  // a new row. Control bytes count towards the length.
  if (length >= 1 && length <= kColumns && write_column() + length - 1 > kColumns) new_line();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t byte = bytes[i];
    if (obey_controls && is_control(byte)) {
      control(byte, i + 1 == size);
      ++i;
    } else if (!frame_.wrap_pending && frame_.column < kColumns) {
      // Glyphs that end before the last column move nothing but the cursor's column.
      Cell* cell = &frame_.at(frame_.row, frame_.column);
      // Leaves out column 80: from column 78 the room is 2, and put_glyph then decides how the row
      // ends.
      const std::size_t room = static_cast<std::size_t>(kColumns - frame_.column);
      const std::size_t most = std::min(room, size - i);
      std::size_t n = 0;
      for (; n < most && !(obey_controls && is_control(bytes[i + n])); ++n) {
        cell[n] = {bytes[i + n], attribute_};
      }
      frame_.column += static_cast<int>(n);
      i += n;
    } else {
      put_glyph(byte, i + 1 == size);
      ++i;
    }
  }
}

void Console::line_end() {
  auto change = [&] { new_line(); };
  video_.change(frame_, change);
}

void Console::write_line(std::string_view text) {
  write(text);
  line_end();
}

void Console::new_line() {
  // A pending wrap scrolls here and next_row scrolls again, so a line end after a full row 24
  // moves the window up two rows.
  resolve_wrap_pending();
  next_row();
}

void Console::put_glyph(std::uint8_t byte, bool last_of_text) {
  resolve_wrap_pending();
  frame_.at(frame_.row, frame_.column) = {byte, attribute_};
  if (frame_.column < kColumns) {
    ++frame_.column;
  } else if (frame_.row < kWindowRows) {
    ++frame_.row;
    frame_.column = 1;
  } else if (last_of_text) {
    frame_.wrap_pending = true;  // the scroll waits for the next byte or line end
  } else {
    scroll();
  }
}

void Console::control(std::uint8_t byte, bool last_of_text) {
  // The bell returns before the pending wrap is resolved, so it never scrolls.
  if (byte == 0x07) {
    video_.beep();
    return;
  }
  resolve_wrap_pending();
  switch (byte) {
    case 0x09: {
      // From column 6 this gives 8 - 5 = 3 blanks, up to column 9. Only the last one may leave a
      // wrap pending.
      const int blanks = 8 - (frame_.column - 1) % 8;
      for (int i = 0; i < blanks; ++i) put_glyph(' ', last_of_text && i + 1 == blanks);
      break;
    }
    case 0x0A:
    case 0x0D: next_row(); break;
    case 0x0B: frame_.row = frame_.column = 1; break;
    case 0x0C:
      for (auto& cell : frame_.cells) cell = {' ', attribute_};
      frame_.row = frame_.column = 1;
      break;
    case 0x1C:
      if (frame_.column < kColumns) {
        ++frame_.column;
      } else if (frame_.row < kWindowRows) {
        ++frame_.row;
        frame_.column = 1;
      }
      break;
    case 0x1D:
      if (frame_.column > 1) {
        --frame_.column;
      } else if (frame_.row > 1) {
        --frame_.row;
        frame_.column = kColumns;
      }
      break;
    case 0x1E:
      if (frame_.row > 1) --frame_.row;
      break;
    case 0x1F:
      if (frame_.row < kWindowRows) ++frame_.row;
      break;
  }
}

void Console::resolve_wrap_pending() {
  if (!frame_.wrap_pending) return;
  frame_.wrap_pending = false;
  scroll();
}

void Console::next_row() {
  if (frame_.row < kWindowRows) {
    ++frame_.row;
    frame_.column = 1;
  } else {
    scroll();
  }
}

void Console::scroll() {
  // Must come before scroll_window, which turns this row's storage into row 24, blanked below.
  video_.row_scrolled_off(&frame_.at(1, 1));
  frame_.scroll_window();
  std::fill_n(&frame_.at(kWindowRows, 1), kColumns, Cell{' ', attribute_});
  frame_.row = kWindowRows;
  frame_.column = 1;
}

void Console::set_colour(int foreground, int background, Location where) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    raise_failure(error::illegal_function_call, where);
  }
  // Foreground 30 on background 1 gives 80h + 10h + 0Eh = 9Eh; backgrounds 8 to 15 fold onto 0 to
  // 7.
  const int blink = foreground >= 16 ? 1 : 0;
  attribute_ = static_cast<std::uint8_t>(blink << 7 | (background % 8) << 4 | foreground % 16);
}

void Console::place_cursor(int row, int column, Location where) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) {
    raise_failure(error::illegal_function_call, where);
  }
  auto change = [&] {
    // Drops the held-back scroll without doing it, so the window's rows stay where they are.
    frame_.wrap_pending = false;
    frame_.row = row;
    frame_.column = column;
  };
  video_.change(frame_, change);
}

void Console::settle_cursor() {
  if (!frame_.wrap_pending) return;
  auto change = [&] { resolve_wrap_pending(); };
  video_.change(frame_, change);
}

void Console::wait_for_key() {
  // Draws what was written so far before the first poll, even where no keyboard is present.
  video_.flush(frame_);
  while (keyboard_.present() && keyboard_.poll().empty()) {
    keyboard_.idle();
    video_.flush(frame_);  // a view without a thread of its own meets a resize or a stop here
  }
}

void Console::finish() { video_.finish(frame_); }

}  // namespace bw
