#pragma once
// One kind of failure for the whole program: an error number and the program location of the
// operation that failed. It is raised where the failure happens and reported once, by main.
#include <new>
#include <string_view>

#include "platform/status.h"

namespace bw {

// A place in the program that performs an operation that can fail. Operations take it as a
// defaulted last argument, `Location where = BW_HERE`, so it names the caller's line: the step
// that asked. (A default argument that is itself a call with defaults would name the header.)
struct Location {
  const char* file = nullptr;  // null for a location given by its number
  int line = 0;

  constexpr Location() = default;
  constexpr Location(int number) : line(number) {}
  constexpr Location(const char* file_name, int line_number) : file(file_name), line(line_number) {}

  // The number the fatal error report shows. Worked out only then, so that passing a location
  // along costs nothing.
  constexpr int value() const { return file ? file_base(file) + line : line; }

  // Each program file gets its own thousand, so numbers stay distinct and fit a 16-bit integer.
  static constexpr int file_base(std::string_view path) {
    constexpr std::string_view files[] = {
        "app/main.cpp",
        "summariser/start_up.cpp",
        "summariser/summary_date.cpp",
        "summariser/scan.cpp",
        "summariser/report.cpp",
        "summariser/wrap_up.cpp",
        "summariser/run.cpp",
        "channels/console.cpp",
        "channels/report_channel.cpp",
        "channels/log_reader.cpp",
        "channels/fatal_error.cpp",
        "summariser/call_table.cpp",
        "summariser/scan_phrases.cpp",
    };
    for (std::size_t i = 0; i < std::size(files); ++i) {
      if (path.ends_with(files[i])) return static_cast<int>(i + 1) * 1000;
    }
    return 0;  // tests and tools
  }
};

// The place where it is written.
#define BW_HERE ::bw::Location(__builtin_FILE(), __builtin_LINE())

struct Failure {
  int number;
  Location where;
};

[[noreturn]] void raise_failure(int number, Location where);

// Error numbers the program can show.
namespace error {
constexpr int illegal_function_call = 5;
constexpr int overflow = 6;
constexpr int out_of_memory = 7;
constexpr int out_of_string_space = 14;
constexpr int device_time_out = 24;
constexpr int out_of_paper = 27;
constexpr int internal_error = 51;
constexpr int bad_file_number = 52;
constexpr int file_not_found = 53;
constexpr int bad_file_mode = 54;
constexpr int file_already_open = 55;
constexpr int device_io_error = 57;
constexpr int file_already_exists = 58;
constexpr int disk_full = 61;
constexpr int input_past_end = 62;
constexpr int bad_file_name = 64;
constexpr int too_many_files = 67;
constexpr int device_unavailable = 68;
constexpr int disk_write_protected = 70;
constexpr int disk_not_ready = 71;
constexpr int disk_media_error = 72;
constexpr int rename_across_drives = 74;
constexpr int path_file_access_error = 75;
constexpr int path_not_found = 76;
}  // namespace error

// The three translation tables.
int error_from_system_code(int system_code);
int error_from_device_error(int device_error);
int error_from_printer_status(unsigned status);  // 0 when the character was printed

// The error number of a host service's outcome (a recorded device error wins), 0 for success.
int error_from_status(const platform::Status& status);

// The system call check: a failed outcome ends the run here.
inline void check(const platform::Status& status, Location where) {
  if (status.failed || status.device_error >= 0) raise_failure(error_from_status(status), where);
}

// Runs `make` (which builds a text, a table entry or a channel) and turns a failure to get
// memory into error 14 at `where`.
template <typename Make>
decltype(auto) with_memory(Location where, Make&& make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    raise_failure(error::out_of_string_space, where);
  }
}

}  // namespace bw
