#pragma once
// The console's host side: the controlling terminal when there is one, drawn as the model
// says; otherwise a plain transcript on standard output and no keyboard.
#include <memory>

#include "platform/keyboard.h"
#include "platform/video.h"

namespace bw::platform {

struct ConsoleDevice {
  std::unique_ptr<Video> video;
  std::unique_ptr<Keyboard> keyboard;
  bool on_terminal = false;  // drawn on a terminal, rather than a transcript
};

ConsoleDevice open_console_device();

}  // namespace bw::platform
