#pragma once
// The program's usage and version, for a command line that asks for them (--help, -h,
// --version): written before anything else is touched.
#include <string_view>

namespace bw {

std::string_view usage_text();
std::string_view version_text();

}  // namespace bw
