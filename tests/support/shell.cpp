/*
 * Runs shell commands through popen for the tests, folding both output streams into one string;
 * text spliced into a command goes through the quoting function first.
 */
#include "shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace bw::testing {

std::string quoted(const std::string& text) {
  std::string out = "'";
  // No escape works between single quotes, so a quote closes them, adds \' and reopens: it's
  // becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ShellRun shell(const std::string& command) {
  ShellRun result;
  // The parentheses make the redirection cover a whole list such as a; b.
  FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace bw::testing
