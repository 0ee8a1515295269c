#pragma once
// Commands for /bin/sh, for tests that drive tools around the program: tmux, cmake, cpack,
// dpkg, lintian, man, readelf.
#include <string>

namespace bw::testing {

// `text` as one word of a shell command, in single quotes.
std::string quoted(const std::string& text);

struct ShellRun {
  int status = -1;     // the exit status; -1 when the command could not run or a signal ended it
  std::string output;  // standard output and standard error together
};
ShellRun shell(const std::string& command);

}  // namespace bw::testing
