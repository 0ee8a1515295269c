#include "platform/console_device.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/terminal_view.h"
#include "platform/transcript_view.h"
#include "platform/tty.h"
#include "platform/tty_keyboard.h"

namespace bw::platform {

namespace {

constexpr int kCursorAnswerWait = 200;  // milliseconds

// The view and the keyboard share the terminal; whichever goes last closes it. Changes are
// drawn by a thread of its own, at most once per drawing interval, so that a console write costs
// the program only a lock, and the screen never stays behind while the program works without
// writing to the console (a slow printer, a long report to a file). The program's thread holds
// the lock from changing() to changed(), so the drawing thread reads the console's frame only
// while nothing changes it.
class SharedTerminalView : public Video {
 public:
  SharedTerminalView(std::shared_ptr<Tty> tty, const TerminalLayout& layout, CursorPosition start)
      : tty_(std::move(tty)), view_(layout, start, *tty_) {}
  ~SharedTerminalView() override { stop_late_draws(); }

  CursorPosition start_cursor() override { return view_.start_cursor(); }
  void changing() override { mutex_.lock(); }
  // Both come between changing() and changed(), with the lock held.
  void row_scrolled_off(const Cell* row) override { view_.row_scrolled_off(row); }
  void beep() override { view_.beep(); }
  void changed(const Frame& frame) override {
    latest_ = &frame;
    if (!drawer_.joinable()) {
      view_.flush(frame);  // the first screen at once
      drawer_ = std::thread([this] { draw_late(); });
    } else if (!late_draw_due_) {
      late_draw_due_ = true;
      mutex_.unlock();
      wake_.notify_one();
      return;
    }
    mutex_.unlock();
  }
  void flush(const Frame& frame) override {
    std::lock_guard lock(mutex_);
    view_.flush(frame);
    late_draw_due_ = false;
  }
  void finish(const Frame& frame) override {
    stop_late_draws();
    view_.finish(frame);
  }

 private:
  void draw_late() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals belong to the program's own thread
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      wake_.wait(lock, [this] { return stopping_ || late_draw_due_; });
      if (wake_.wait_for(lock, std::chrono::milliseconds(TerminalView::kDrawInterval),
                         [this] { return stopping_; })) {
        break;
      }
      // A diff: nothing is sent when the terminal already shows the frame.
      if (late_draw_due_ && latest_ != nullptr) view_.flush(*latest_);
      late_draw_due_ = false;
    }
  }

  void stop_late_draws() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      latest_ = nullptr;
    }
    wake_.notify_one();
    if (drawer_.joinable()) drawer_.join();
  }

  std::shared_ptr<Tty> tty_;
  TerminalView view_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread drawer_;
  const Frame* latest_ = nullptr;  // the console's own frame
  bool late_draw_due_ = false;
  bool stopping_ = false;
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
