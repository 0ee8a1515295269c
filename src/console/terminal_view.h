#pragma once
// The console drawn on a real terminal. The byte building is kept apart from the device so
// that it can be checked without one: every function here returns the bytes to send.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/video.h"

namespace bw {

// Where the 80x25 model stands on the terminal.
struct TerminalLayout {
  int rows = kRows;  // the terminal's size
  int columns = kColumns;
  int top = 1;  // terminal row of model row 1; below 1 on a terminal shorter than 25 rows

  // Model row 1 goes where the whole model fits and still holds the cursor's row.
  static TerminalLayout fit(int rows, int columns, int cursor_row);
  // The same model on the terminal at its new size: model row 1 stays where it was as far as
  // the model still fits below it.
  TerminalLayout resized(int new_rows, int new_columns) const;
  int terminal_row(int model_row) const { return top + model_row - 1; }
  bool visible(int model_row) const;
  int visible_columns() const;
  // The terminal rows of the 24-row window that lie on the screen, as a scroll region.
  int window_first() const;
  int window_last() const;
  bool has_window() const { return window_last() > window_first(); }
  // The model position of a terminal position.
  CursorPosition model_position(int terminal_row, int terminal_column) const;
};

// What the terminal is known to show of the model.
struct ShownScreen {
  Frame frame;
  std::array<bool, kRows> known{};  // a row not known is drawn in full
};

// The SGR sequence of a PC text attribute: 16 foregrounds, 8 backgrounds, blink.
std::string sgr_for(std::uint8_t attribute);

// Bytes that make the terminal show `model`, given what it shows and the rows that scrolled
// off the window since; `shown` becomes the model.
std::string terminal_update(ShownScreen& shown, const Frame& model, int scrolls,
                            const TerminalLayout& layout);

// Bytes to take the terminal over, with its cursor at (row, column): the text above the
// cursor in the model's rows goes up into the terminal's history, wrap off, scroll region.
std::string terminal_setup(const TerminalLayout& layout, int cursor_row, int cursor_column);

// Bytes to take the terminal again in the middle of the run (after the job was stopped, or at
// a new size): wrap off and the scroll region, the screen first erased when `erase` is set.
std::string terminal_retake(const TerminalLayout& layout, bool erase);

// Bytes that give the terminal back: no scroll region, plain attributes, wrap on, and the
// cursor where the model's cursor is, the line ended when that is not column 1, so that
// whatever comes next starts a line of its own (a terminal left waiting to wrap when the model
// waits to wrap, which comes to the same).
std::string terminal_restore(const TerminalLayout& layout, const Frame& model);

// The same without a frame, for a signal handler: the cursor stays where the last draw put it.
// It starts with CAN so that a sequence cut short by the signal is abandoned.
constexpr std::string_view kTerminalEmergencyRestore =
    "\x18\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b[?7h";

// What happened to the terminal while the program ran: bits of TerminalOutput::take_events().
namespace terminal_event {
constexpr unsigned stop = 1;       // the job is to stop (Ctrl-Z)
constexpr unsigned continued = 2;  // the job was continued, in the foreground or not
constexpr unsigned resized = 4;
}  // namespace terminal_event

// The terminal device that a view draws on: its bytes, and what becomes of the terminal around
// them (its modes, its size, the job that holds it). A device does all of it; a fake in a test
// too.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual std::int64_t now_ms() = 0;  // monotonic
  // The view has drawn its last and written the restore bytes: the device's take-over of the
  // terminal ends, and the terminal goes back to its owner with its modes as they were found.
  virtual void end_take_over() = 0;

  // What happened since the last call (terminal_event bits); asked at every draw.
  virtual unsigned take_events() = 0;
  // The terminal's size now; false when it does not tell.
  virtual bool size(int& rows, int& columns) = 0;
  virtual bool in_foreground() = 0;
  // The terminal's modes as they were found, and the view's again (raw keys).
  virtual void release_modes() = 0;
  virtual void take_modes() = 0;
  // Stops the process as job control does, returning once it is continued.
  virtual void stop_job() = 0;
  // Stops a process that was continued in the background, as a background job that writes to
  // its terminal is stopped, until it is continued again.
  virtual void stop_in_background() = 0;
};

// Draws the model on a terminal: each draw sends only what changed since the last one. When to
// draw is the caller's choice (TerminalVideo's).
class TerminalView {
 public:
  TerminalView(const TerminalLayout& layout, CursorPosition start, TerminalOutput& output)
      : layout_(layout), start_(start), output_(output) {}

  CursorPosition start_cursor() const { return start_; }
  void row_scrolled_off();
  // Nothing is drawn while the terminal is given back. A draw that fails (memory) leaves the
  // whole screen to be drawn again.
  void draw(const Frame& frame);
  void beep();
  // The last draw, then the bytes that give the terminal back.
  void finish(const Frame& frame);
  // The same in the middle of the run (the job stops, or goes on in the background).
  void give_back(const Frame& frame);
  bool given_back() const { return given_back_; }
  // Taken again, at `layout`: the next draw draws the whole model.
  void take_again(const TerminalLayout& layout, bool erase);
  const TerminalLayout& layout() const { return layout_; }

 private:
  TerminalLayout layout_;
  CursorPosition start_;
  TerminalOutput& output_;
  ShownScreen shown_;
  int scrolls_ = 0;
  bool given_back_ = false;
  bool finished_ = false;
};

}  // namespace bw
