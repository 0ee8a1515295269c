#pragma once
// Reading a directory of this machine, for the look-ups that the name resolution and the report's
// guard rest on.
#include <functional>
#include <string>

#include "platform/status.h"

namespace bw::platform {

// Calls `visit` with the directory's descriptor and each entry's name, until it returns a
// failure, which ends the reading. A directory that cannot be read, or that fails while it is
// read, is a failure too: a look-up that did not see every entry knows nothing.
Status each_entry(const std::string& directory,
                  const std::function<Status(int directory_fd, const char* name)>& visit);

}  // namespace bw::platform
