/*
 * Turns what the system, a device or a printer port tells of a failure into the program's own
 * error numbers, and throws them. error_from_status chooses which field of a Status decides and
 * hands its code to the matching translator; check, in the header, passes the result to
 * raise_failure. The wording sits apart, in one table searched by number. Nothing here changes
 * shared state, so the calls need no order.
 */
#include "base/failure.h"

#include <utility>

namespace bw {

void raise_failure(int number, Location where, Hint hint) {
  throw Failure{number, where, std::move(hint)};
}

namespace {

constexpr ErrorMeaning kMeanings[] = {
    {error::illegal_function_call, "illegal function call"},
    {error::overflow, "overflow"},
    {error::out_of_memory, "out of memory"},
    {error::out_of_string_space, "out of string space"},
    {error::device_time_out, "device time-out"},
    {error::out_of_paper, "out of paper"},
    {error::internal_error, "internal error"},
    {error::bad_file_number, "bad file name or number"},
    {error::file_not_found, "file not found"},
    {error::bad_file_mode, "bad file mode"},
    {error::file_already_open, "file already open"},
    {error::device_io_error, "device I/O error"},
    {error::file_already_exists, "file already exists"},
    {error::disk_full, "disk full"},
    {error::input_past_end, "input past end"},
    {error::bad_file_name, "bad file name"},
    {error::too_many_files, "too many files"},
    {error::device_unavailable, "device unavailable"},
    {error::disk_write_protected, "disk write-protected"},
    {error::disk_not_ready, "disk not ready"},
    {error::disk_media_error, "disk media error"},
    {error::rename_across_drives, "rename across drives"},
    {error::path_file_access_error, "path/file access error"},
    {error::path_not_found, "path not found"},
};

}  // namespace

std::span<const ErrorMeaning> error_meanings() { return kMeanings; }

std::string_view error_meaning(int number) {
  // The first entry with the number wins, and the view returned points at a literal, so it
  // outlasts the caller.
  for (const ErrorMeaning& entry : kMeanings) {
    if (entry.number == number) return entry.meaning;
  }
  return {};
}

int error_from_system_code(int system_code) {
  switch (system_code) {
    case 2: return error::file_not_found;
    case 3: return error::path_not_found;
    case 4: return error::too_many_files;
    case 5: return error::path_file_access_error;
    case 8: return error::out_of_memory;
    case 15: return error::file_not_found;
    case 16: return error::path_file_access_error;
    case 17: return error::rename_across_drives;
    case 18: return error::file_not_found;
    default: return error::internal_error;  // 0, 1, 6, 7, 9..14, and anything above 18
  }
}

int error_from_device_error(int device_error) {
  // Only the remainder counts: 18 gives 2, disk not ready. A negative number would fall to the
  // default, so error_from_status tests for that first.
  switch (device_error % 16) {
    case 0: return error::disk_write_protected;
    case 1: return error::device_io_error;
    case 2: return error::disk_not_ready;
    // clang-format off
    case 4: case 6: case 7: case 8: case 10: case 11: return error::disk_media_error;
    // clang-format on
    case 9: return error::out_of_paper;
    case 12: return error::device_io_error;
    default: return error::internal_error;  // 3, 5, 13..15
  }
}

int error_from_printer_status(unsigned status) {
  // The order ranks the bits: 0x28 has two of them set and gives out of paper, not a device I/O
  // error.
  if (status & 0x20) return error::out_of_paper;
  if (status & 0x08) return error::device_io_error;
  if (status & 0x01) return error::device_time_out;
  return 0;
}

int error_from_status(const Status& status) {
  // Zero is a real device error (write-protected), so a negative number has to stand for none.
  if (status.device_error >= 0) return error_from_device_error(status.device_error);
  if (status.medium_full) return error::disk_full;
  if (status.timed_out) return error::device_time_out;
  // A failed status with system code 0 still gives 51, so it cannot pass for success.
  if (status.failed) return error_from_system_code(status.system_code);
  return 0;
}

}  // namespace bw
