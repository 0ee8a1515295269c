#pragma once
// Video memory: the console model (channels/console.h) decides every cell; a view only shows it.
#include <array>
#include <cstdint>

namespace bw::platform {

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

  const Cell& at(int r, int c) const { return cells[storage_row(r) * kColumns + (c - 1)]; }
  Cell& at(int r, int c) { return cells[storage_row(r) * kColumns + (c - 1)]; }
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

// One change of the model, handed to the view to run: a reference to the caller's callable,
// so that a change costs no allocation.
class ModelChange {
 public:
  // Implicit, so that a change is passed as the lambda itself.
  template <typename Change>
  ModelChange(Change& change)
      : object_(&change), run_([](void* object) { (*static_cast<Change*>(object))(); }) {}
  void operator()() const { run_(object_); }

 private:
  void* object_;
  void (*run_)(void*);
};

class Video {
 public:
  virtual ~Video() = default;
  // Where the host left the cursor when the program started.
  virtual CursorPosition start_cursor() = 0;
  // Runs `change`, which changes `frame`, the model's own; while it runs the model may call
  // row_scrolled_off() and beep(). A view that draws from a thread of its own runs it under
  // the lock that its drawing takes. The view draws the change now or later: it decides when.
  virtual void change(const Frame& frame, ModelChange change) = 0;
  // Row 1 of the window is about to scroll away; `row` holds its 80 cells.
  virtual void row_scrolled_off(const Cell* row) = 0;
  virtual void beep() = 0;
  // Draw now: before a key wait.
  virtual void flush(const Frame& frame) = 0;
  // The run is over: last draw, and the host's own display state put back.
  virtual void finish(const Frame& frame) = 0;
};

}  // namespace bw::platform
