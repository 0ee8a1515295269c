#pragma once
// The whole program on a host: the tables made at once (an allocation failure there ends the run
// before the banner); the banner and the choices, the summary date, the scan of the log, the
// report and the archive; the fatal error report, and the end of the program.
#include <new>
#include <string_view>

#include "base/failure.h"
#include "platform/host.h"
#include "summariser/command_line.h"

namespace bw {

// Runs the program as its command line asks, read before the host was made, and returns the exit
// status: 0 after a normal end, the error number after a fatal error.
int run_program(platform::Host& host, const CommandLine& line);

// What a program tells that cannot have the memory it needs before the run begins (the host,
// the tables), with exit status 7: the message on standard output and, when the console is not
// drawn on a terminal, its line on standard error. Fixed texts, so that telling it takes no
// memory.
inline constexpr std::string_view kProgramTooBig = "Program too big to fit in memory";
inline constexpr std::string_view kProgramTooBigLine =
    "bwlogsum: error 7: out of memory; program too big to fit in memory\n";

// Tells it, by `write_output(text)`, `on_terminal()` and `write_error(text)`, and returns the
// exit status. Whether the console is on a terminal is asked once the message is out; a
// failure to get memory there leaves out the line.
template <typename WriteOutput, typename OnTerminal, typename WriteError>
int tell_program_too_big(WriteOutput&& write_output, OnTerminal&& on_terminal,
                         WriteError&& write_error) {
  write_output(kProgramTooBig);
  try {
    if (!on_terminal()) write_error(kProgramTooBigLine);
  } catch (const std::bad_alloc&) {
  }
  return error::out_of_memory;
}

}  // namespace bw
