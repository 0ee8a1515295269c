#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/location.h"
#include "channels/fatal_error.h"
#include "channels/report_channel.h"
#include "platform/host.h"
#include "posix/file_system.h"
#include "posix/io.h"
#include "posix/machine.h"
#include "posix/report_target.h"
#include "summariser/command_line.h"
#include "summariser/run.h"
#include "summariser/start_up.h"
#include "summariser/usage.h"

BW_LOCATION_RANGE(1000);

namespace {

constexpr std::string_view kBothOnStandardOutput =
    "the report and the calls cannot both go to standard output: send one of them to a file, as "
    "in --json calls.jsonl (see bwlogsum --help)";

// A quiet run's console shows nothing, its one message without a console included.
bool g_quiet = false;

// No memory for the host: the program ends as one whose tables cannot be had, and telling it
// takes no memory.
int program_too_big() {
  return bw::tell_program_too_big(
      [](std::string_view text) {
        if (!g_quiet) bw::platform::write_standard_output(text);
      },
      [] { return bw::platform::console_would_be_drawn(); },
      [](std::string_view text) { bw::platform::write_standard_error(text); });
}

// Where the probe below keeps its page: volatile, so that the compiler may not take the
// allocation for granted and leave it out.
void* volatile g_room_to_throw = nullptr;

// A failed allocation is told by an exception, which needs memory of its own: when not even a
// page is left for it, the program ends here rather than by an abort.
void when_no_memory() {
  g_room_to_throw = std::malloc(4096);
  if (g_room_to_throw != nullptr) {
    std::free(g_room_to_throw);
    g_room_to_throw = nullptr;
    throw std::bad_alloc();
  }
  std::exit(program_too_big());
}

// Standard output or standard error on the log or an archive of it, or on `given_log`, the log
// that the command line names: the program ends at once, before it writes anything, and tells
// why on whichever of the two it may write. 0 when neither is refused.
int refused_standard_streams(std::string_view given_log = {}) {
  try {
    const bw::platform::StreamsRefused refused = bw::platform::refuse_standard_streams(given_log);
    if (!refused.failure.failed) return 0;
    const bw::Failure failure{bw::error_from_status(refused.failure), BW_HERE,
                              refused.failure.hint};
    if (!refused.error) {
      bw::platform::write_standard_error(bw::diagnostic_line(failure));
    } else if (!refused.output) {
      bw::platform::write_standard_output(bw::diagnostic_line(failure));
    }
    return failure.number;
  } catch (const std::bad_alloc&) {
    return bw::error::out_of_memory;  // told nowhere: either stream may be the log
  }
}

// The usage or the version on standard output; a reader that went away is no failure.
int information(std::string_view text) {
  const bw::Status written = bw::platform::write_standard_output(text);
  if (!written.failed) return 0;
  const bw::Failure failure{bw::error_from_status(written), BW_HERE, {}};
  bw::platform::write_standard_error(bw::diagnostic_line(failure));
  return failure.number;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int refused = refused_standard_streams(); refused != 0) return refused;
  std::set_new_handler(when_no_memory);
  bw::CommandLine line;
  std::unique_ptr<bw::platform::Host> host;
  try {
    const std::span<char* const> given(argv, static_cast<std::size_t>(argc));
    const std::vector<std::string_view> arguments(given.begin() + 1, given.end());
    // A command line that does not read ends the run before anything else: no banner, no
    // host, the terminal left alone; the one line on standard error says what to type.
    try {
      line = bw::read_command_line(arguments);
    } catch (const bw::Failure& refused) {
      bw::platform::write_standard_error(bw::diagnostic_line(refused));
      return refused.number;
    }
    // Asked for its usage or version, the program reads, creates and renames nothing, and
    // leaves the terminal alone.
    if (line.asked != bw::CommandLine::Asked::run) {
      return information(line.asked == bw::CommandLine::Asked::usage ? bw::usage_text()
                                                                     : bw::version_text());
    }
    // Known now: the log that the command line names, which nothing is written to either.
    if (line.log) {
      if (const int refused = refused_standard_streams(*line.log); refused != 0) return refused;
    }
    // A report on standard output takes it alone, so the console goes to standard error; that
    // is settled from the command line before the host takes up the console. So do the calls as
    // data; the two cannot both have it.
    const std::string_view report_file = bw::report_file_name(line.options.device_name);
    const bool report_on_standard_output = bw::platform::names_standard_output(report_file);
    const bool calls_on_standard_output =
        line.json && (*line.json == bw::platform::kStandardStream ||
                      bw::platform::is_standard_output(*line.json));
    if (report_on_standard_output && calls_on_standard_output) {
      const bw::Failure both{bw::error::bad_file_name, BW_HERE,
                             bw::Hint::fixed(kBothOnStandardOutput)};
      bw::platform::write_standard_error(bw::diagnostic_line(both));
      return both.number;
    }
    // Either on the terminal that the console would be drawn on sends the console away too.
    const bool standard_output_taken =
        report_on_standard_output || calls_on_standard_output ||
        bw::platform::names_the_controlling_terminal(report_file) ||
        (line.json && bw::platform::is_the_controlling_terminal(*line.json));
    g_quiet = line.quiet;
    host = bw::platform::make_posix_host(standard_output_taken, line.quiet);
  } catch (const std::bad_alloc&) {
    return program_too_big();
  }
  return bw::run_program(*host, line);
}
