#pragma once
// The outcome of one host service, in the codes that the program has error numbers for: a
// system error code, and the device error that a failing disk or device reported while the
// service ran. This is where the host's failures meet the program: the platform brings its own
// errors onto these codes, and the channels turn a failed Status into a fatal error
// (base/failure.h). A failed Status may carry a hint, the words that the failure's line on
// standard error ends with.
#include <utility>

#include "base/hint.h"

namespace bw {

struct Status {
  bool failed = false;
  int system_code = 0;    // meaningful when failed and no device error was recorded
  int device_error = -1;  // 0..15, or -1 when none was recorded
  // The medium filled after it had taken the writes (a quota or network file system tells so
  // only at the close): the same as a short write.
  bool medium_full = false;
  // Nothing came to take what the program had for it within the ports' time-out (a FIFO that
  // nobody opens for reading): a device time-out.
  bool timed_out = false;
  Hint hint;  // what the failure was about, where the host can tell

  static Status ok() { return {}; }
  static Status system(int code) { return {true, code, -1, false, false, {}}; }
  static Status device(int code) { return {true, 0, code, false, false, {}}; }
  static Status full() { return {true, 0, -1, true, false, {}}; }
  static Status time_out() { return {true, 0, -1, false, true, {}}; }
  // The same outcome, with these words to tell of it.
  Status told(Hint words) const {
    Status status = *this;
    status.hint = std::move(words);
    return status;
  }
  // Two outcomes are the same whatever their hints say.
  bool operator==(const Status& other) const {
    return failed == other.failed && system_code == other.system_code &&
           device_error == other.device_error && medium_full == other.medium_full &&
           timed_out == other.timed_out;
  }
};

// The system error codes that host failures are brought onto.
namespace system_code {
constexpr int file_not_found = 2;
constexpr int path_not_found = 3;
constexpr int too_many_open_files = 4;
constexpr int access_denied = 5;
constexpr int invalid_handle = 6;
constexpr int insufficient_memory = 8;
constexpr int not_same_device = 17;
// Another process holds what the program needs for itself alone: a lock taken.
constexpr int sharing_violation = 32;
// A name that is taken. Only a rename gives it, so that "the archive is there" stands apart
// from a refused access; error_from_system_code() gives it no error number of its own.
constexpr int file_exists = 80;
// The file under a name is no longer the one the program opened by it. Only a rename that is
// told which file it moves gives it; error_from_system_code() gives it no number of its own.
constexpr int file_replaced = 81;
}  // namespace system_code

// The device error codes that a failing disk or device reports.
namespace device_code {
constexpr int write_protected = 0;
constexpr int not_ready = 2;
constexpr int write_fault = 10;
constexpr int read_fault = 11;
constexpr int general_failure = 12;
}  // namespace device_code

}  // namespace bw
