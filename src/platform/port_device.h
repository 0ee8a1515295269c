#pragma once
#include <string>

#include "base/hint.h"

namespace bw::platform {

// The host device a port was last taken up on, for the hint of a failure on it.
struct PortDevice {
  std::string variable;  // the environment variable that names it
  std::string device;    // what was tried: a path, or "|" and a command
  bool from_variable = false;
  // Why the device failed, where the host can tell: the system's words ("no such file or
  // directory"), or what became of a print command ("it exited with status 3").
  Hint trouble;
};

}  // namespace bw::platform
