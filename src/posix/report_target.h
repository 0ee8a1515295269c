#pragma once
// Opening the host file that the report goes to: the report file, or the host device of a
// printer or a serial port. The report never lands on the log or on an archive of it, whatever
// name or link leads there, and a symlink is followed only when it can be trusted.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace bw::platform {

// A file that the report and the other outputs never go to, by its device and inode.
struct KeptFile {
  enum class Kind {
    log,        // the log of the current directory
    archive,    // an archive of the log
    given_log,  // the log that the command line names
    report,     // where the report goes, which no other output of the run may share
  };
  dev_t device = 0;
  ino_t inode = 0;
  Kind kind = Kind::log;
  bool operator==(const KeptFile&) const = default;
};

// The files of a run that its outputs are kept from, beside the log and the archives of the
// current directory, which each open looks for afresh: the log that the command line names, by
// the descriptor it is read on, and the report's target once it is open. The host keeps one for
// the files and ports it makes.
class RunFiles {
 public:
  // Keeps the file open on `fd` (nothing, should it not be known).
  void keep(int fd, KeptFile::Kind kind);
  const std::vector<KeptFile>& files() const { return files_; }

 private:
  std::vector<KeptFile> files_;
};

struct ReportTarget {
  int fd = -1;
  // Why nothing was opened, its hint in words that follow the target's name ("it is the log",
  // "permission denied").
  Status failure;
  // The failure is a refusal of the report's own: the target is the log or an archive of it, or
  // reached through a link of another user. Otherwise it is the system's: the directory could not
  // be read to look for the log, or the target could not be opened.
  bool refused = false;
  // The system's error number when the target could not be opened (ENXIO: a FIFO that nobody
  // reads), 0 otherwise.
  int error = 0;
  // The file was not there, and its directory refused to have it made (permission denied).
  bool not_made = false;
};

// Opens `path` with `flags` (the access mode, O_APPEND, O_NONBLOCK as the device needs). With
// `create_or_empty` a missing file is created, and an existing one emptied once it passed the
// checks. Refused as access denied, with nothing created, emptied or written:
// - a file that is the log BW.LOG or an archive BWddmmyy.LOG of the current directory, in any
//   letter case, whatever name, hard link or symlink leads to it;
// - an existing file whose name, or a name that a symlink on the way gave it, has the archive
//   form, wherever it stands;
// - a symlink that belongs neither to the user who runs the program nor to root (in a directory
//   that others may write to, it could point anywhere).
// - a file of `run`'s, when it is given: the log named on the command line, the report's target.
// The checks look at the descriptor that is opened, so a name that changes meanwhile cannot
// slip past them.
// A report file (`create_or_empty`) that is standard output (a file, a pipe, a socket or a
// terminal), by whatever name, link or /dev/fd entry, is written through that descriptor, after
// what it holds and never emptied; so is a pipe or a socket that the program was handed and that
// is named by its /dev/fd entry. The same refusals hold for them.
ReportTarget open_report_target(const std::string& path, int flags, bool create_or_empty,
                                const RunFiles* run = nullptr);

// Tells that descriptor 1 was closed when the program started (it holds /dev/null since): a
// report file that is standard output, by whatever name, is then refused as an invalid handle,
// since the report would reach nobody.
void note_standard_output_closed();

// Whether `path`, every link followed, is standard output as a report file would take it.
bool is_standard_output(const std::string& path);

// Standard output and standard error that the program may not write at all: a file that is the
// log or an archive of it, or that has an archive's name, as a report file would be refused, or
// the log that the command line names, `given_log` (a host path as typed, or "-" for standard
// input), when it is not empty. Only a regular file can be one; a stream on a regular file while
// the current directory cannot be read to look for the log is refused too. `failure` names the
// first stream refused.
struct StreamsRefused {
  Status failure;       // not failed when neither is refused
  bool output = false;  // standard output is refused
  bool error = false;   // standard error is
};
StreamsRefused refuse_standard_streams(std::string_view given_log = {});

}  // namespace bw::platform
