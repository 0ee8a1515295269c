#pragma once
// One kind of failure for the whole program: an error number and the program location of the
// operation that failed, and a hint where a name or a setting is at fault. It is raised where
// the failure happens and reported once, at the end of the program.
#include <new>
#include <span>
#include <string_view>

#include "base/hint.h"
#include "base/location.h"
#include "base/status.h"

namespace bw {

struct Failure {
  int number;
  Location where;
  Hint hint;  // the words after the line's "; ", empty where none helps
};

[[noreturn]] void raise_failure(int number, Location where, Hint hint = {});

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

// What each error number means, in a few words; the manual page's entries begin with them.
struct ErrorMeaning {
  int number;
  std::string_view meaning;
};
std::span<const ErrorMeaning> error_meanings();
std::string_view error_meaning(int number);  // empty for a number of no meaning

// The error number of a system error code, of a device error and of a printer port's status.
int error_from_system_code(int system_code);
int error_from_device_error(int device_error);
int error_from_printer_status(unsigned status);  // 0 when the character was printed

// The error number of a host service's outcome (a recorded device error wins), 0 for success.
int error_from_status(const Status& status);

// A failed host outcome, or one with a device error recorded, ends the run here, at `where`,
// with the host's hint.
inline void check(const Status& status, Location where) {
  if (status.failed || status.device_error >= 0) {
    raise_failure(error_from_status(status), where, status.hint);
  }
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
