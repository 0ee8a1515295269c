#include "posix/console_device.h"

#include <memory>

#include "console/quiet_view.h"
#include "console/terminal_keyboard.h"
#include "console/terminal_video.h"
#include "console/transcript_view.h"
#include "posix/print_command.h"
#include "posix/transcript.h"
#include "posix/tty.h"

namespace bw::platform {

namespace {

constexpr int kCursorAnswerWait = 200;  // milliseconds

// The video and the keyboard share the terminal; whichever goes last closes it. The terminal
// is held by a base of its own, so that it outlives the video's drawing thread.
struct TerminalHold {
  std::shared_ptr<Tty> tty;
};

class SharedTerminalVideo : private TerminalHold, public TerminalVideo {
 public:
  SharedTerminalVideo(std::shared_ptr<Tty> shared, const TerminalLayout& layout,
                      CursorPosition start)
      : TerminalHold{std::move(shared)}, TerminalVideo(layout, start, *this->tty, *this->tty) {}
};

class SharedTerminalKeyboard : public Keyboard {
 public:
  explicit SharedTerminalKeyboard(std::shared_ptr<Tty> tty)
      : tty_(std::move(tty)), keyboard_(*tty_) {}
  bool present() override { return keyboard_.present(); }
  std::string poll() override { return keyboard_.poll(); }
  void idle() override { keyboard_.idle(); }

 private:
  std::shared_ptr<Tty> tty_;
  TerminalKeyboard keyboard_;
};

// The transcript, whose screen a deadly signal writes too: the model's frame from its first
// change to the end of the run, which writes it itself.
class SignalledTranscriptView final : public TranscriptView {
 public:
  SignalledTranscriptView() : TranscriptView(hold_transcript, write_held_transcript) {}
  void change(const Frame& frame, ModelChange change) override {
    if (!shown_) {
      show_screen_on_signal(&frame);
      shown_ = true;
    }
    TranscriptView::change(frame, change);
  }
  void finish(const Frame& frame) override {
    show_screen_on_signal(nullptr);
    TranscriptView::finish(frame);
  }

 private:
  bool shown_ = false;
};

}  // namespace

ConsoleDevice open_console_device(std::unique_ptr<Tty> terminal) {
  if (!terminal) {
    return {std::make_unique<SignalledTranscriptView>(), std::make_unique<NoKeyboard>(), false};
  }
  std::shared_ptr<Tty> tty = std::move(terminal);
  tty->take_over();
  // What print commands said while the screen was drawn comes after it, on standard error.
  tty->after_given_back(write_print_commands_output);
  int rows = kRows, columns = kColumns;
  tty->size(rows, columns);
  // A terminal that does not answer is taken to have its cursor on its last row, where a
  // prompt usually leaves it.
  int cursor_row = rows, cursor_column = 1;
  tty->cursor_position(cursor_row, cursor_column, kCursorAnswerWait);
  const TerminalLayout layout = TerminalLayout::fit(rows, columns, cursor_row);
  const CursorPosition start = layout.model_position(cursor_row, cursor_column);
  tty->write(terminal_setup(layout, cursor_row, cursor_column));
  return {std::make_unique<SharedTerminalVideo>(tty, layout, start),
          std::make_unique<SharedTerminalKeyboard>(tty), true};
}

ConsoleDevice quiet_console_device() {
  return {std::make_unique<QuietView>(), std::make_unique<NoKeyboard>(), false};
}

}  // namespace bw::platform
