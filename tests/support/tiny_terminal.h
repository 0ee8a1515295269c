#pragma once
// The part of a VT terminal that the terminal view may use, held in memory for the tests that
// feed it the view's bytes. Anything else, a raw control byte above all, fails the test:
// console text must never reach the terminal as commands.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame.h"

namespace bw::testing {

// The PC colours as SGR numbers (blue, green, cyan, red, magenta, brown, grey, then the bright
// ones): a table of the tests' own, not the view's, for what a terminal should show.
inline constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                           90, 94, 92, 96, 91, 95, 93, 97};
inline constexpr int kBackgroundSgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};

class TinyTerminal {
 public:
  struct Place {
    std::string glyph = " ";
    int foreground = 39;  // SGR numbers; 39 and 49 are the terminal's defaults
    int background = 49;
    bool blink = false;
    bool operator==(const Place&) const = default;
    // As a failing test prints it: 'A' 91/40, and "blinking".
    friend void PrintTo(const Place& place, std::ostream* out) {
      *out << "'" << place.glyph << "' " << place.foreground << "/" << place.background
           << (place.blink ? " blinking" : "");
    }
  };

  explicit TinyTerminal(int rows = kRows, int columns = kColumns);

  int row = 1;
  int column = 1;
  bool wrap_on = true;
  bool waits_to_wrap = false;
  int bells = 0;
  int line_feeds = 0;

  int top() const { return top_; }
  int bottom() const { return bottom_; }
  const Place& at(int r, int c) const { return screen_[index(r, c)]; }
  Place& at(int r, int c) { return screen_[index(r, c)]; }
  // Row r's glyphs, one per column.
  std::string text(int r) const;

  void feed(std::string_view bytes);

 private:
  std::size_t index(int r, int c) const {
    return static_cast<std::size_t>((r - 1) * columns_ + (c - 1));
  }
  void put(const std::string& glyph);
  void line_feed();
  // The escape sequence at bytes[i]; returns the index after it.
  std::size_t sequence(std::string_view bytes, std::size_t i);
  void sgr(int value);

  int rows_, columns_;
  std::vector<Place> screen_;
  int top_ = 1, bottom_;
  int foreground_ = 39, background_ = 49;
  bool blink_ = false;
  int saved_row_ = 1, saved_column_ = 1;
};

}  // namespace bw::testing
