#pragma once
// The console's screen as the model holds it: 80x25 cells of a character and a colour, and the
// cursor. The rules that change it are Console's (console.h); the views only show it.
#include <array>
#include <cstddef>
#include <cstdint>

namespace bw {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kWindowRows = 24;  // rows 1..24 wrap and scroll; row 25 never scrolls

struct Cell {
  std::uint8_t ch = ' ';     // code page 437
  std::uint8_t attr = 0x07;  // PC text attribute: blink<<7 | background<<4 | foreground
  bool operator==(const Cell&) const = default;
};

struct Frame {
  // Rows in storage order; `at` finds a screen row. The window's rows are kept as a ring, so
  // that a scroll moves no cells: `window_top` is where window row 1 is stored.
  std::array<Cell, std::size_t{kColumns} * kRows> cells{};
  int window_top = 0;
  int row = 1;  // cursor, 1-based
  int column = 1;
  bool wrap_pending = false;  // stands after column 80 of row 24

  const Cell& at(int r, int c) const { return cells[index(r, c)]; }
  Cell& at(int r, int c) { return cells[index(r, c)]; }
  // Window row 1 leaves; what was row 1 is row 24 now, to be cleared by the caller.
  void scroll_window() { window_top = window_top + 1 == kWindowRows ? 0 : window_top + 1; }
  // The same screen: cells, cursor and wrap state, wherever the ring stands.
  bool operator==(const Frame& other) const;

 private:
  int storage_row(int r) const {
    if (r > kWindowRows) return r - 1;
    const int stored = window_top + r - 1;
    return stored >= kWindowRows ? stored - kWindowRows : stored;
  }
  std::size_t index(int r, int c) const {
    const int cell = storage_row(r) * kColumns + (c - 1);
    return static_cast<std::size_t>(cell);
  }
};

inline bool Frame::operator==(const Frame& other) const {
  if (row != other.row || column != other.column || wrap_pending != other.wrap_pending) {
    return false;
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      if (!(at(r, c) == other.at(r, c))) return false;
    }
  }
  return true;
}

struct CursorPosition {
  int row = 1;
  int column = 1;
};

}  // namespace bw
