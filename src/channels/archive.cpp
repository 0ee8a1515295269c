/*
 * Looks a file up and renames it through the host's files, turning a failed outcome into a raised
 * failure. The look-up passes its outcome through with_archive_told(), which changes only the
 * hint, so the error number still comes from the first look-up. The rename sorts out two system
 * codes itself and leaves the other outcomes to check().
 */
#include "channels/archive.h"

#include <string>

namespace bw {

BW_LOCATION_RANGE(14000);

Status with_archive_told(platform::Files& files, const Status& looked_up, std::string_view name,
                         std::string_view archived_as) {
  // With a device error recorded, system_code means nothing, so that case is ruled out before the
  // codes are compared.
  const bool missing = looked_up.failed && looked_up.device_error < 0 &&
                       looked_up.system_code == system_code::file_not_found;
  // The archive is looked for only once the file proved missing and an archive name was given; if
  // that second look-up fails, the first outcome goes back unchanged.
  if (!missing || archived_as.empty() || files.find(archived_as).failed) return looked_up;
  return looked_up.told(Hint::made([&] {
    std::string text(looked_up.hint.words());
    if (text.empty()) text = std::string(name) + " is missing";
    return text + "; " + std::string(archived_as) +
           ", the archive of the day to summarise, is there: the log was archived already";
  }));
}

void look_up_file(platform::Files& files, std::string_view name, std::string_view archived_as,
                  Location where) {
  const Status found = with_archive_told(files, files.find(name), name, archived_as);
  // The host's hint tells which: the file is missing, or the directory could not be read.
  if (error_from_status(found) != 0) raise_failure(error::file_not_found, where, found.hint);
}

void rename_file(platform::Files& files, std::string_view from, std::string_view to,
                 const platform::FileIdentity& from_is, Location where) {
  const Status renamed = files.rename(from, to, from_is);
  const auto is = [&](int code) {
    return renamed.failed && renamed.device_error < 0 && renamed.system_code == code;
  };
  // This code and file_replaced must be caught before check(), which has no error number of their
  // own for them.
  if (is(system_code::file_exists)) {
    raise_failure(error::file_already_exists, where, Hint::made([&] {
                    // The host's words name the file that is there; the way out follows them.
                    std::string text(renamed.hint.words());
                    if (!text.empty()) text += ": ";
                    return text + "move it away, or run with N to keep the log";
                  }));
  }
  if (is(system_code::file_replaced)) {
    raise_failure(error::path_file_access_error, where, Hint::made([&] {
                    return std::string(from) +
                           " was replaced while it was read: the new file keeps its name";
                  }));
  }
  check(renamed, where);
}

}  // namespace bw
