#include "platform/console_device.h"

#include <memory>

#include "platform/terminal_view.h"
#include "platform/transcript_view.h"
#include "platform/tty.h"
#include "platform/tty_keyboard.h"

namespace bw::platform {

namespace {

constexpr int kCursorAnswerWait = 200;  // milliseconds

// The view and the keyboard share the terminal; whichever goes last closes it.
class SharedTerminalView : public Video {
 public:
  SharedTerminalView(std::shared_ptr<Tty> tty, const TerminalLayout& layout, CursorPosition start)
      : tty_(std::move(tty)), view_(layout, start, *tty_) {}
  CursorPosition start_cursor() override { return view_.start_cursor(); }
  void row_scrolled_off(const Cell* row) override { view_.row_scrolled_off(row); }
  void changed(const Frame& frame) override { view_.changed(frame); }
  void flush(const Frame& frame) override { view_.flush(frame); }
  void beep() override { view_.beep(); }
  void finish(const Frame& frame) override { view_.finish(frame); }

 private:
  std::shared_ptr<Tty> tty_;
  TerminalView view_;
};

class SharedTtyKeyboard : public Keyboard {
 public:
  explicit SharedTtyKeyboard(std::shared_ptr<Tty> tty) : tty_(std::move(tty)), keyboard_(*tty_) {}
  bool present() override { return keyboard_.present(); }
  std::string poll() override { return keyboard_.poll(); }
  void idle() override { keyboard_.idle(); }

 private:
  std::shared_ptr<Tty> tty_;
  TtyKeyboard keyboard_;
};

}  // namespace

ConsoleDevice open_console_device() {
  std::shared_ptr<Tty> tty = Tty::open();
  if (!tty) {
    return {std::make_unique<TranscriptView>(write_standard_output),
            std::make_unique<NoKeyboard>()};
  }
  tty->take_over();
  int rows = kRows, columns = kColumns;
  tty->size(rows, columns);
  // A terminal that does not answer is taken to have its cursor on its last row, where a
  // prompt usually leaves it.
  int cursor_row = rows, cursor_column = 1;
  if (!tty->cursor_position(cursor_row, cursor_column, kCursorAnswerWait)) {
    cursor_row = rows;
    cursor_column = 1;
  }
  const TerminalLayout layout = TerminalLayout::fit(rows, columns, cursor_row);
  const CursorPosition start = layout.model_position(cursor_row, cursor_column);
  tty->write(terminal_setup(layout, cursor_row, cursor_column));
  return {std::make_unique<SharedTerminalView>(tty, layout, start),
          std::make_unique<SharedTtyKeyboard>(tty)};
}

}  // namespace bw::platform
