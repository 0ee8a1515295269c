#pragma once
// The command line of a run as the program reads it, from what is typed after its name: one
// argument (letters with their blanks, or an option), or none for an empty text.
#include <string_view>
#include <vector>

#include "summariser/command_line.h"

namespace bw::testing {

inline CommandLine typed_line(std::string_view text) {
  const std::vector<std::string_view> arguments =
      text.empty() ? std::vector<std::string_view>{} : std::vector<std::string_view>{text};
  return read_command_line(arguments);
}

}  // namespace bw::testing
