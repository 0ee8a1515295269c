#pragma once
// The console's host side: the terminal, drawn as the model says, when standard output is the
// controlling terminal and the process is in its foreground; otherwise a plain transcript on
// standard output and no keyboard, and no terminal's modes touched. When the report takes
// standard output, the console is that transcript on standard error, never drawn. A quiet run's
// console is shown nowhere.
#include <memory>

#include "console/keyboard.h"
#include "console/video.h"
#include "posix/tty.h"

namespace bw::platform {

struct ConsoleDevice {
  std::unique_ptr<Video> video;
  std::unique_ptr<Keyboard> keyboard;
  bool on_terminal = false;  // drawn on a terminal, rather than written as the transcript
};

// The console on `terminal`, which the console then takes over, or, without one, the transcript.
ConsoleDevice open_console_device(std::unique_ptr<Tty> terminal);
// The console of a quiet run: shown nowhere, without a keyboard.
ConsoleDevice quiet_console_device();

}  // namespace bw::platform
