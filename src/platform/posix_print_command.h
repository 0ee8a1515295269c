#pragma once
// A print command: a printer port's variable that begins with "|" names a command, run by
// /bin/sh -c, whose standard input takes the printer's bytes. The text is the operator's own,
// from the environment; no report data or file name ever reaches the shell.
#include <sys/types.h>

#include <string>

#include "base/status.h"

namespace bw::platform {

class PrintCommand {
 public:
  PrintCommand() = default;
  ~PrintCommand() { abandon(); }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  // Starts the command; false when it cannot be started (no pipe, no shell to run).
  bool start(const std::string& command);
  // The write end of its standard input, non-blocking; -1 when it is not running.
  int input() const { return input_; }
  // Ends its input and waits for it: a failure unless it exited with status 0.
  Status finish();
  // Ends its input and lets it run on by itself.
  void abandon();

 private:
  int input_ = -1;
  pid_t pid_ = -1;
};

}  // namespace bw::platform
