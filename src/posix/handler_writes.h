#pragma once
// Writing from the handler of a deadly signal: never waiting past the handler's deadline, so
// that the run ends within a second of the signal whoever reads (or stops reading) its output.
// What a descriptor has not taken by then is dropped. All of it is async-signal-safe.
#include <string_view>

namespace bw::platform {

// How long the handler's writes may wait for room, all together, from start_handler_deadline().
constexpr int kHandlerDeadlineMilliseconds = 300;

// The handler's deadline is kHandlerDeadlineMilliseconds from now.
void start_handler_deadline();

// Writes to `fd` what it takes by the deadline, always trying once. A pipe or a terminal is
// written through a description of its own, opened non-blocking, so that the one it shares
// with the shell and other processes keeps its flags; a socket is written without waiting; a
// regular file as usual, since it never keeps a writer waiting long.
void write_by_deadline(int fd, std::string_view bytes);

// The same on a descriptor of the program's own that nothing else shares: it is made
// non-blocking first.
void write_own_by_deadline(int fd, std::string_view bytes);

}  // namespace bw::platform
