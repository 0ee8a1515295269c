#pragma once
// The controlling terminal, when it is the program's standard output and the process is in its
// foreground: it holds the terminal's own settings from the moment it takes the terminal over,
// and gives them back at the end, at exit, on a deadly signal and whenever the job is stopped.
// What it shares with the signal handlers, and in which order each side touches it, is written
// down once, in signal_state.h.
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal_keyboard.h"
#include "console/terminal_video.h"
#include "console/terminal_view.h"

namespace bw::platform {

// The terminal's own drawing thread too: the signals that ask it for something wake it.
class Tty final : public TerminalOutput, public TerminalInput, public DrawingThread {
 public:
  // The controlling terminal (/dev/tty), opened afresh; null unless standard output is that
  // terminal and the process is in its foreground: a job in the background, a pipe or a file
  // gets the transcript, and the terminal's modes are not touched.
  static std::unique_ptr<Tty> open_controlling_terminal();
  // The terminal open on `fd`, which it then owns (and closes, as null, when `fd` is no
  // terminal): how open_controlling_terminal takes its own, and a test a pty's.
  static std::unique_ptr<Tty> on_terminal(int fd);
  // Whether standard output is such a terminal.
  static bool standard_output_in_foreground();
  ~Tty() override;

  // Non-canonical, no echo, reads that never block; the break key still raises SIGINT.
  // From here on a signal or the exit puts the saved settings back (the handlers were installed
  // for a terminal when the host was made).
  void take_over();
  // What is to be written once the view has given the terminal back at its end.
  void after_given_back(void (*then)()) { after_given_back_ = then; }
  // The cursor's position as the terminal reports it, within `timeout_ms`; false when it does
  // not answer. Keys typed before the answer are kept for the keyboard.
  bool cursor_position(int& row, int& column, int timeout_ms);

  void write(std::string_view bytes) override;
  std::int64_t now_ms() override;
  void end_take_over() override;
  unsigned take_events() override;
  bool size(int& rows, int& columns) override;
  bool in_foreground() override;
  void release_modes() override;
  void take_modes() override;
  void stop_job() override;
  void stop_in_background() override;

  // Started with every signal blocked but the faults, so that a signal sent to the process is
  // handled on the program's thread from the drawing thread's first instruction on.
  std::thread start(std::function<void()> draw) override;
  void wait(int timeout_ms) override;
  void wake() override;

  void read_waiting(std::string& into) override;
  void wait_for_input(int timeout_ms) override;
  // The terminal hung up (or SIGHUP came): no key will come any more.
  bool hung_up() const override;

 private:
  explicit Tty(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

  int fd_;
  termios saved_;
  termios raw_{};
  bool taken_ = false;
  bool hung_up_ = false;
  // Writes fail: nobody is there to see them. Set by whichever thread writes, the program's
  // or the drawing thread.
  std::atomic<bool> gone_{false};
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::string typed_ahead_;
  void (*after_given_back_)() = nullptr;
};

}  // namespace bw::platform
