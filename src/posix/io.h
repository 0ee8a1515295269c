#pragma once
// Small pieces of POSIX input and output that the files and the ports share.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace bw::platform {

// Calls `visit` with the directory's descriptor and each entry's name, until it returns a
// failure, which ends the reading. A directory that cannot be read, or that fails while it is
// read, is a failure too, with the system's words for it: a look-up that did not see every
// entry knows nothing.
Status each_entry(const std::string& directory,
                  const std::function<Status(int directory_fd, const char* name)>& visit);

// A directory as a hint names it: "the current directory, /srv/bbs" for ".", else "the
// directory" and its path.
std::string directory_words(const std::string& directory);

// open(2), again when a signal interrupted it; close-on-exec always.
int open_retrying(const std::string& path, int flags, mode_t mode = 0);

// Closes a host descriptor when it is open (not -1), marks it closed and tells how it went, a
// failure with the system's words. A close that is interrupted counts as done: the descriptor is
// gone on Linux, and closing again could hit another file.
Status close_descriptor(int& fd);

// Writes all of the bytes to `fd`, again when a signal interrupted a write, and after waiting for
// room when the descriptor is non-blocking (standard output or a pipe the program was handed,
// left so by whoever shares it). `written` counts the bytes it took. Tells 0, or the errno that
// stopped the rest: ENOSPC for a write that took nothing.
int write_fully(int fd, const char* data, std::size_t size, std::size_t& written);

// Writes all of the bytes to standard output, as far as it takes them, and tells how it went;
// nobody reading it any more (a closed pipe) is not the program's failure.
Status write_standard_output(std::string_view bytes);
// The same on standard error.
Status write_standard_error(std::string_view bytes);

}  // namespace bw::platform
