#pragma once
// Files and directories of this machine. A program name (code page 437, backslash or slash
// separated, upper-cased) is resolved like a name on a DOS drive: each component matches an
// existing entry case-insensitively, an exact match first; names become UTF-8 on the host.
// Every failure carries a hint that names the file, as the program shows it and by its host
// path where that differs, and gives the system's reason.
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "platform/files.h"
#include "posix/errors.h"
#include "posix/port.h"
#include "posix/report_target.h"

namespace bw::platform {

class PosixFiles : public Files {
 public:
  // `reader_wait`: how long a report file that is a FIFO may wait for a reader to open it.
  // `run`: the files of the run that its outputs are kept from, which the log named on the command
  // line and the report's file join as they open; none where nothing keeps them.
  explicit PosixFiles(std::chrono::milliseconds reader_wait = kPortTimeOut, RunFiles* run = nullptr)
      : reader_wait_(reader_wait), run_(run) {}

  Status open_read(std::string_view name, int& handle) override;
  Status open_read_given(std::string_view path, int& handle) override;
  Status identity(int handle, FileIdentity& file) override;
  Status create(std::string_view name, int& handle) override;
  Status create_given(std::string_view path, int& handle) override;
  Status read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  Status write(int handle, const char* data, std::size_t size, std::size_t& written) override;
  Status size(int handle, std::uint64_t& bytes) override;
  Status close(int handle) override;
  Status find(std::string_view name) override;
  Status rename(std::string_view from, std::string_view to, const FileIdentity& from_is) override;

 private:
  // A regular file by its host path, named `shown` in hints; `here` when it has no directory part.
  Status open_regular(const std::string& path, const std::string& shown, bool here, int& handle);
  Status open_standard_input(int& handle);
  // `shown` is the name of the file open on `handle` as a hint shows it.
  void remember(int handle, const std::string& shown);
  // The name of the file open on `handle`, as a hint shows it; null when it is not known.
  const std::string* shown(int handle) const;
  Status failed(int handle, int err, Direction direction) const;
  ReportTarget open_for_report(const std::string& path) const;
  static constexpr int kReaderLook = 10;  // milliseconds between looks for a FIFO's reader
  Status full(int handle, int err) const;
  // The pipe or socket that the report goes to has no reader any more: a device that failed
  // before the end of the report, not an error of the program's.
  Status reader_gone(int handle) const;

  // The open files' names, for the hints of their failures: made when a file opens, so that
  // telling of a failure takes no memory but the hint's own.
  std::map<int, std::string> shown_;
  std::chrono::milliseconds reader_wait_;
  RunFiles* run_;
  // The report files that are terminals, which are shown the report rather than given its
  // bytes to obey.
  std::set<int> terminals_;
  // The files of the calls as data, whose reader's going away is told of them.
  std::set<int> calls_;
};

// Whether a report file of that name would be standard output, as create() takes it: what the
// console must know before it starts, to leave standard output to the report.
bool names_standard_output(std::string_view name);
// Whether a report file of that name would be the controlling terminal, /dev/tty, on which the
// console would be drawn too.
bool names_the_controlling_terminal(std::string_view name);
// The same of a host path.
bool is_the_controlling_terminal(const std::string& path);

// The host path that a program name leads to, as the files resolve it; false when it cannot be
// resolved.
bool host_path_of(std::string_view name, std::string& path);

}  // namespace bw::platform
