#pragma once
// The outcome of one host service, told the way the old system told it: a system error code,
// and the device error that its critical-error hook would have recorded. This is the one place
// where the host's failures meet the program; the channels turn a failed Status into a fatal
// error, nothing else looks at it.

namespace bw::platform {

struct Status {
  bool failed = false;
  int system_code = 0;    // meaningful when failed and no device error was recorded
  int device_error = -1;  // 0..15, or -1 when none was recorded
  // The medium filled after it had taken the writes (a quota or network file system tells so
  // only at the close): what the old system saw as a short write.
  bool medium_full = false;

  static constexpr Status ok() { return {}; }
  static constexpr Status system(int code) { return {true, code, -1}; }
  static constexpr Status device(int code) { return {true, 0, code}; }
  static constexpr Status full() { return {true, 0, -1, true}; }
};

// System codes of the old system that the host failures are brought onto.
namespace syscode {
constexpr int file_not_found = 2;
constexpr int path_not_found = 3;
constexpr int too_many_open_files = 4;
constexpr int access_denied = 5;
constexpr int insufficient_memory = 8;
constexpr int not_same_device = 17;
// The later systems' own code for a name that is taken. Only a rename gives it, so that "the
// archive is there" stands apart from a refused access; the table gives it no number of its own.
constexpr int file_exists = 80;
}  // namespace syscode

// Device error codes of the critical-error hook.
namespace deverr {
constexpr int write_protected = 0;
constexpr int not_ready = 2;
constexpr int write_fault = 10;
constexpr int read_fault = 11;
}  // namespace deverr

enum class Direction { read, write, other };

// Brings a host errno onto the old system's codes. ENOSPC and EDQUOT are not failures here:
// the write that meets them is reported as short, which the channel takes as a full disk.
Status status_from_errno(int err, Direction direction);

}  // namespace bw::platform
