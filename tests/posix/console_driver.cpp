// Runs the scripted console session on the real console device of a host made as the program
// makes it: on the controlling terminal, or as a transcript without one. Saves the model's frame at
// each key wait and at the end into the directory given. With a wait's name and "terminate" or
// "sigterm" after it, the session ends there as an uncaught exception or a kill would end the
// program.
#include <csignal>
#include <exception>
#include <memory>
#include <string>

#include "console/console.h"
#include "posix/console_script.h"
#include "posix/machine.h"

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const std::string end_at = argc > 3 ? argv[2] : "";
  const std::string end_by = argc > 3 ? argv[3] : "";
  const std::unique_ptr<bw::platform::Host> host = bw::platform::make_posix_host(false, false);
  bw::Console console(host->video(), host->keyboard());
  const bw::CursorPosition start{console.frame().row, console.frame().column};
  bw::testing::run_console_script(console, host->video(), host->keyboard(), [&](const char* name) {
    bw::testing::save_frame(folder + "/" + name + ".frame", console.frame(), start);
    if (name != end_at) return;
    if (end_by == "terminate") std::terminate();
    if (end_by == "sigterm") {
      bw::testing::write_last_lines(console);
      std::raise(SIGTERM);
    }
  });
  console.finish();
  bw::testing::save_frame(folder + "/final.frame", console.frame(), start);
  return 0;
}
