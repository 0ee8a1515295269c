#include "channels/archive.h"

#include <string>

namespace bw {

BW_LOCATION_RANGE(14000);

void look_up_file(platform::Files& files, std::string_view name, Location where) {
  const Status found = files.find(name);
  // The host's hint tells which: the file is missing, or the directory could not be read.
  if (error_from_status(found) != 0) raise_failure(error::file_not_found, where, found.hint);
}

void rename_file(platform::Files& files, std::string_view from, std::string_view to,
                 Location where) {
  const Status renamed = files.rename(from, to);
  const bool taken =
      renamed.failed && renamed.device_error < 0 && renamed.system_code == system_code::file_exists;
  if (taken) {
    raise_failure(error::file_already_exists, where, Hint::made([&] {
                    // The host's words name the file that is there; the way out follows them.
                    std::string text(renamed.hint.words());
                    if (!text.empty()) text += ": ";
                    return text + "move it away, or run with N to keep the log";
                  }));
  }
  check(renamed, where);
}

}  // namespace bw
