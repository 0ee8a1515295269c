#pragma once
// How every open of a channel prepares the name it is given.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace bw {

// The first 255 characters, upper-cased. (Only a to z needs it: the names that reach a channel
// are the command line's, upper-cased already, and the log's.)
inline std::string channel_name(std::string_view name) {
  constexpr std::size_t kLongest = 255;
  return upper_cased(name.substr(0, kLongest));
}

}  // namespace bw
