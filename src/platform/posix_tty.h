#pragma once
// The controlling terminal, opened directly so that console text does not follow a
// redirected standard output. It holds the terminal's own settings from the moment it takes
// the terminal over, and gives them back at the end, at exit and on a deadly signal.
#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/terminal_view.h"

namespace bw::platform {

class Tty final : public TerminalOutput {
 public:
  // Null when the process has no controlling terminal.
  static std::unique_ptr<Tty> open();
  ~Tty() override;

  // Non-canonical, no echo, reads that never block; the break key still raises SIGINT.
  // From here on a signal or the exit puts the saved settings back.
  void take_over();
  bool size(int& rows, int& columns) const;
  // The cursor's position as the terminal reports it, within `timeout_ms`; false when it does
  // not answer. Keys typed before the answer are kept for the keyboard.
  bool cursor_position(int& row, int& column, int timeout_ms);

  void write(std::string_view bytes) override;
  std::int64_t now_ms() override;
  void finished() override;

  // Appends whatever input is waiting, without waiting.
  void read_waiting(std::string& into);
  // Waits up to `timeout_ms` for input.
  void wait_for_input(int timeout_ms);

 private:
  explicit Tty(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  void give_back();

  int fd_;
  termios saved_;
  bool taken_ = false;
  std::string typed_ahead_;
};

}  // namespace bw::platform
