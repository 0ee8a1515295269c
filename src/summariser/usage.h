#pragma once
// The program's usage and version, asked for by a command line that is exactly --help, -h or
// --version: the one exception to the command line's letters, decided before anything else is
// touched.
#include <optional>
#include <span>
#include <string_view>

namespace bw {

// The text for standard output when the arguments (after the program's name) ask for it.
std::optional<std::string_view> information_asked(std::span<char* const> arguments);

}  // namespace bw
