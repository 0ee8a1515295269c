#pragma once
// The names that the log's archives go by, as every layer recognises them.
#include <string_view>

namespace bw {

// The part of a path after its last "/": the name of the file in its directory.
std::string_view last_component(std::string_view path);

// BWDDMMYY.LOG in any letter case, with a digit wherever D, M or Y stands.
bool is_archive_name(std::string_view name);

}  // namespace bw
