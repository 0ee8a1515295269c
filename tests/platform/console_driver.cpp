// Runs the scripted console session on the real console device, as the program would: on the
// controlling terminal, or as a transcript without one. Saves the model's frame at each key
// wait and at the end into the directory given.
#include <string>

#include "channels/console.h"
#include "platform/console_script.h"
#include "platform/posix_console.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  bw::platform::ConsoleDevice device = bw::platform::open_console_device();
  bw::Console console(*device.video, *device.keyboard);
  const bw::platform::CursorPosition start{console.frame().row, console.frame().column};
  bw::testing::run_console_script(console, *device.video, *device.keyboard, [&](const char* name) {
    bw::testing::save_frame(folder + "/" + name + ".frame", console.frame(), start);
  });
  console.finish();
  bw::testing::save_frame(folder + "/final.frame", console.frame(), start);
  return 0;
}
