#include "base/log_names.h"

#include "base/text.h"

namespace bw {

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_archive_name(std::string_view name) {
  constexpr std::string_view kForm = "BW######.LOG";  // '#' for a digit
  if (name.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const char c = name[i];
    if (kForm[i] == '#' ? !(c >= '0' && c <= '9') : upper_cased_byte(c) != kForm[i]) return false;
  }
  return true;
}

}  // namespace bw
