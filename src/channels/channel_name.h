#pragma once
// How every open of a channel prepares the name it is given.
#include <cstddef>
#include <string_view>

namespace bw {

// The first 255 characters, as they are. The command line upper-cases what the operator typed,
// and the program's own names are upper-case already, so the channels leave the letters alone.
inline std::string_view channel_name(std::string_view name) {
  constexpr std::size_t kLongest = 255;
  return name.substr(0, kLongest);
}

}  // namespace bw
