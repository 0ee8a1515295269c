#pragma once
// The console: an 80x25 colour text screen held as a model, with the PC's rules for writing,
// wrapping and scrolling, and the keyboard. The model is the truth; a view (terminal_video.h,
// transcript_view.h) only shows it.
#include <cstdint>
#include <string_view>

#include "base/failure.h"
#include "console/keyboard.h"
#include "console/video.h"

namespace bw {

namespace colour {
constexpr int light_grey = 7;
constexpr int light_green = 10;
constexpr int light_red = 12;
constexpr int yellow = 14;
constexpr int bright_white = 15;
constexpr int black = 0;
}  // namespace colour

class Console {
 public:
  Console(Video& video, Keyboard& keyboard);

  // Writes the text at the cursor without ending the line: a text of up to 80 bytes that would
  // not fit in the rest of the row starts on a new one; control bytes act; writing wraps.
  void write(std::string_view text);
  // The same for text that came from outside (the log): every byte is shown as its glyph, the
  // control bytes too, one cell each; nothing in it moves the cursor, clears or beeps.
  void write_glyphs(std::string_view text);
  void line_end();
  // A text and a line end: a whole line, or the end of one begun before.
  void write_line(std::string_view text);
  void set_colour(int foreground, int background, Location where = BW_HERE);
  // 24 while the cursor waits after the last column of row 24.
  int cursor_row() const;
  void place_cursor(int row, int column, Location where = BW_HERE);
  // A cursor that waits after the last column of row 24 moves on, as the next text would move it:
  // the window scrolls, and the cursor stands at the start of row 24. Anywhere else, nothing
  // changes.
  void settle_cursor();

  // Waits for a key and discards it; returns at once where no keyboard exists, or once it is
  // gone (hung up). The view may draw at each turn of the wait.
  void wait_for_key();

  // The column at which the next byte will stand (1 after a text ended in wrap-pending).
  int write_column() const;
  std::uint8_t attribute() const { return attribute_; }
  const Frame& frame() const { return frame_; }

  // End of the run: draw the last frame and give the terminal back.
  void finish();

 private:
  void write_now(std::string_view text, bool obey_controls);
  void new_line();
  void put_glyph(std::uint8_t byte, bool last_of_text);
  void control(std::uint8_t byte, bool last_of_text);
  void resolve_wrap_pending();
  void next_row();
  void scroll();

  Video& video_;
  Keyboard& keyboard_;
  Frame frame_;
  std::uint8_t attribute_ = 0x07;
};

}  // namespace bw
