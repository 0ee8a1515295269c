#pragma once
#include <string>
#include <string_view>

namespace bw {

// The command line's upper-casing: a to z and the seven accented letters that have capitals.
std::string upper_cased(std::string_view text);

}  // namespace bw
