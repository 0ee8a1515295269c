#include "base/log_names.h"

#include "base/text.h"

namespace bw {

namespace {

// An archive's name, with a '#' for each digit of the date.
constexpr std::string_view kArchiveForm = "BW######.LOG";
constexpr std::size_t kDateAt = kArchiveForm.find('#');
constexpr std::size_t kDateDigits = 6;
static_assert(kArchiveForm.substr(kDateAt, kDateDigits) == "######");

// The name in any letter case, with a digit wherever `form` has '#'.
bool has_form(std::string_view name, std::string_view form) {
  if (name.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = name[i];
    if (form[i] == '#' ? !(c >= '0' && c <= '9') : upper_cased_byte(c) != form[i]) return false;
  }
  return true;
}

}  // namespace

std::string archive_name_for(std::string_view ddmmyy) {
  std::string name(kArchiveForm);
  name.replace(kDateAt, kDateDigits, ddmmyy);
  return name;
}

bool is_log_name(std::string_view name) { return has_form(name, kLogName); }
bool is_archive_name(std::string_view name) { return has_form(name, kArchiveForm); }

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace bw
