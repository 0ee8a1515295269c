#pragma once
// Filing a file away under a new name in its directory, with the numbers the program gives
// each way this can fail.
#include <string_view>

#include "base/failure.h"
#include "platform/files.h"

namespace bw {

// Looks the file up, hidden files included: 53 whatever stops the look-up, above all a file
// that is not there any more, with the host's hint of what it was. A file that is missing while
// `archived_as` is there says so.
void look_up_file(platform::Files& files, std::string_view name, std::string_view archived_as,
                  Location where = BW_HERE);

// Renames without ever replacing: 58 when the new name is taken, in any letter case, with a
// hint that names it and the ways out (moving it away, or the option N that keeps the log); 75
// when `from` is no longer the file `from_is` that was read; any other refusal gives the number
// of its system code or device error (75 for a refused access, 70 for a read-only disk).
void rename_file(platform::Files& files, std::string_view from, std::string_view to,
                 const platform::FileIdentity& from_is, Location where = BW_HERE);

// `looked_up`, the outcome of opening or looking up `name`, with the words that the file was
// archived already when it is missing and `archived_as`, the name it is filed away under, is
// there.
Status with_archive_told(platform::Files& files, const Status& looked_up, std::string_view name,
                         std::string_view archived_as);

}  // namespace bw
