#include "posix/report_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_names.h"
#include "posix/errors.h"
#include "posix/io.h"

namespace bw::platform {

namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
Identity identity_of(const KeptFile& file) { return {file.device, file.inode}; }
KeptFile kept_file(const struct stat& info, KeptFile::Kind kind) {
  return {info.st_dev, info.st_ino, kind};
}

// Standard output as the report may take it: a file, a pipe, a socket or a terminal. Another
// device (/dev/null, say) is opened by its name like any other.
std::optional<Identity> standard_output() {
  struct stat info;
  if (::fstat(STDOUT_FILENO, &info) != 0) return std::nullopt;
  const bool terminal = S_ISCHR(info.st_mode) && ::isatty(STDOUT_FILENO) == 1;
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode) && !terminal) {
    return std::nullopt;
  }
  return identity_of(info);
}

const KeptFile* kept_as(const std::vector<KeptFile>& kept, const Identity& identity) {
  const auto file = std::find_if(kept.begin(), kept.end(), [&](const KeptFile& each) {
    return identity_of(each) == identity;
  });
  return file == kept.end() ? nullptr : &*file;
}

ReportTarget refused(const Hint& why) {
  return {-1, Status::system(system_code::access_denied).told(why), true};
}

ReportTarget refused_as_kept(const KeptFile& file) {
  switch (file.kind) {
    case KeptFile::Kind::log:
    case KeptFile::Kind::given_log: return refused(Hint::fixed("it is the log"));
    case KeptFile::Kind::archive: return refused(Hint::fixed("it is an archive of the log"));
    case KeptFile::Kind::report: break;
  }
  return refused(Hint::fixed("it is where the report goes"));
}

ReportTarget refused_as_archive_named() {
  return refused(Hint::fixed("it has the name of an archive of the log"));
}

bool g_standard_output_closed = false;

// A report file that is standard output, which was closed when the program started.
ReportTarget refused_as_closed_standard_output() {
  return {-1,
          Status::system(system_code::invalid_handle)
              .told(Hint::fixed("standard output was closed when the program started, so the "
                                "report would reach nobody")),
          true};
}

// Nothing opened, for the system's reason.
ReportTarget failed(const Status& why) { return {-1, why, false}; }
ReportTarget failed(int err) {
  ReportTarget target = failed(errno_status(err, Direction::write));
  target.error = err;
  return target;
}

// The files that the log and the archives of the current directory are, by every name of the
// log's or the archive's form in any letter case, and those of the run's own.
Status protected_files(std::vector<KeptFile>& files, const RunFiles* run) {
  if (run != nullptr) files = run->files();
  Status read = each_entry(".", [&](int directory, const char* name) {
    if (!is_log_name(name) && !is_archive_name(name)) return Status::ok();
    struct stat info;
    if (::fstatat(directory, name, &info, 0) == 0) {
      files.push_back(
          kept_file(info, is_log_name(name) ? KeptFile::Kind::log : KeptFile::Kind::archive));
      return Status::ok();
    }
    // A link that leads nowhere, or a name gone meanwhile, is no file to protect.
    if (errno == ENOENT || errno == ELOOP) return Status::ok();
    return errno_status(errno, Direction::read);
  });
  if (!read.failed) return read;
  return read.told(Hint::made([&] {
    return directory_words(".") +
           ", could not be read to look for the log: " + std::string(read.hint.words());
  }));
}

// The descriptor that `path` names when it is an entry of this process's own descriptor
// directory (/proc/self/fd, also reached as /dev/fd); -1 for any other path.
int descriptor_named(const std::string& path) {
  const std::string_view number = last_component(path);
  // Digits alone, and no leading zero: the names the kernel gives that directory's entries.
  if (number.empty() || (number.size() > 1 && number.front() == '0')) return -1;
  int fd = -1;
  const char* const end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, fd);
  if (error != std::errc() || stop != end || fd < 0) return -1;
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  struct stat here, own;
  if (::stat(directory.c_str(), &here) != 0 || ::stat("/proc/self/fd", &own) != 0) return -1;
  return identity_of(here) == identity_of(own) ? fd : -1;
}

// Whether the report is written to descriptor `fd` itself, rather than to the file its name
// leads to: standard output, whatever it is, and a pipe or a socket, which has no name to open.
// Only a descriptor that the program was handed: its own are all close-on-exec.
bool takes_descriptor(int fd) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC) != 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0) return false;
  return identity_of(info) == standard_output() || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

// A descriptor of the program's own that writes where `fd` does, for the report to close when it
// is done. Never emptied: what the descriptor holds, and where it writes, is the caller's.
ReportTarget duplicated(int fd) {
  const int taken = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (taken < 0) return failed(errno);
  return {taken, Status::ok(), false};
}

// `fd` duplicated, unless the file checks would refuse the file it is.
ReportTarget take_descriptor(int fd, bool archive_named, const std::vector<KeptFile>& kept) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return failed(errno);
  if (const KeptFile* file = kept_as(kept, identity_of(info))) return refused_as_kept(*file);
  if (archive_named) return refused_as_archive_named();
  return duplicated(fd);
}

// The name that the descriptor entry `link` gives its file, to be checked for an archive's
// form; empty for a pipe, a socket or an entry that cannot be read.
std::string name_of_descriptor(const std::string& link) {
  char name[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), name, sizeof name);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof name || name[0] != '/') return {};
  return std::string(name, static_cast<std::size_t>(length));
}

enum class Hop { followed, again, refused, failed };

// Takes `path`, a symlink, one step on to its target. The link is read through a descriptor of
// its own, so that the owner checked and the target read are of the same link.
Hop follow(std::string& path, int& error) {
  int link = open_retrying(path, O_PATH | O_NOFOLLOW);
  if (link < 0) {
    error = errno;
    return Hop::failed;
  }
  struct stat info;
  if (::fstat(link, &info) != 0) {
    error = errno;
    close_descriptor(link);
    return Hop::failed;
  }
  if (!S_ISLNK(info.st_mode)) {  // replaced by a file meanwhile: open that
    close_descriptor(link);
    return Hop::again;
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    close_descriptor(link);
    return Hop::refused;
  }
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(link, "", target, sizeof target);
  const int read_error = errno;
  close_descriptor(link);
  if (length < 0) {
    error = read_error;
    return Hop::failed;
  }
  if (static_cast<std::size_t>(length) == sizeof target) {
    error = ENAMETOOLONG;
    return Hop::failed;
  }
  const std::string_view to(target, static_cast<std::size_t>(length));
  const std::size_t slash = path.find_last_of('/');
  // A relative target stands in the link's own directory.
  const std::string directory =
      to.starts_with('/') || slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  path = directory + std::string(to);
  return Hop::followed;
}

// One try at opening the name itself, a symlink not followed.
struct Opened {
  int fd = -1;
  bool created = false;   // made by this try: a new file, none of those to protect
  bool creating = false;  // the name was not there, and the error is that of making it
  int error = 0;          // errno when nothing was opened
};

Opened open_name(const std::string& at, int flags, bool create_or_empty) {
  Opened opened;
  // Never O_TRUNC: a file is emptied only once it is known not to be one of the kept.
  opened.fd = open_retrying(at, flags | O_NOFOLLOW | O_NOCTTY);
  if (opened.fd < 0 && errno == ENOENT && create_or_empty) {
    opened.fd = open_retrying(at, flags | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    opened.created = opened.fd >= 0;
    opened.creating = true;
  }
  if (opened.fd < 0) opened.error = errno;
  return opened;
}

// What was opened, taken or refused by what it is: one of the kept files, or an existing file
// that an archive's name led to, is refused; an existing file to be emptied is emptied only
// now. The descriptor is closed unless it is taken.
ReportTarget checked(const Opened& opened, bool archive_named, const std::vector<KeptFile>& kept,
                     bool create_or_empty) {
  int fd = opened.fd;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    close_descriptor(fd);
    return failed(errno_status(err, Direction::other));
  }
  const KeptFile* file = kept_as(kept, identity_of(info));
  if (file || (archive_named && !opened.created)) {
    close_descriptor(fd);
    return file ? refused_as_kept(*file) : refused_as_archive_named();
  }
  // The report's file by another name is standard output: its bytes go through that, after
  // what is already written there, and the file is not emptied under it. It passed the checks
  // above as the file it is.
  if (create_or_empty && identity_of(info) == standard_output()) {
    close_descriptor(fd);
    return duplicated(STDOUT_FILENO);
  }
  if (create_or_empty && !opened.created && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    close_descriptor(fd);
    return failed(err);
  }
  return {fd, Status::ok(), false};
}

}  // namespace

void RunFiles::keep(int fd, KeptFile::Kind kind) {
  struct stat info;
  if (::fstat(fd, &info) == 0) files_.push_back(kept_file(info, kind));
}

void note_standard_output_closed() { g_standard_output_closed = true; }

bool is_standard_output(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && identity_of(info) == standard_output();
}

ReportTarget open_report_target(const std::string& path, int flags, bool create_or_empty,
                                const RunFiles* run) {
  constexpr int kMaxHops = 40;  // the kernel's own bound on symlinks in a row
  std::vector<KeptFile> kept;
  if (Status read = protected_files(kept, run); read.failed) return failed(read);

  std::string at = path;
  bool archive_named = false;
  for (int hops = 0; hops < kMaxHops; ++hops) {
    archive_named = archive_named || is_archive_name(last_component(at));
    // A report file may be a descriptor the program was handed, by its name in /dev/fd.
    const int fd = create_or_empty ? descriptor_named(at) : -1;
    if (fd == STDOUT_FILENO && g_standard_output_closed) return refused_as_closed_standard_output();
    if (fd >= 0 && takes_descriptor(fd)) {
      const std::string name = name_of_descriptor(at);
      return take_descriptor(fd, archive_named || is_archive_name(last_component(name)), kept);
    }
    const Opened opened = open_name(at, flags, create_or_empty);
    if (opened.fd >= 0) return checked(opened, archive_named, kept, create_or_empty);
    // Only the create gives EEXIST: the name was made meanwhile, maybe as a link. Look again.
    if (opened.error == EEXIST) continue;
    if (opened.error != ELOOP) {
      ReportTarget target = failed(opened.error);
      target.not_made = opened.creating && (opened.error == EACCES || opened.error == EPERM);
      return target;
    }
    // The name is a symlink.
    int error = 0;
    const Hop hop = follow(at, error);
    if (hop == Hop::refused) {  // `at` is still the link
      return refused(
          Hint::made([&] { return "it is reached through " + at + ", a link of another user"; }));
    }
    if (hop == Hop::failed) return failed(error);
  }
  return failed(ELOOP);
}

namespace {

// Whether the program may not write the stream on `fd`, named `stream`, and why. The kept files
// are looked for once, when a stream first needs them.
struct Refusal {
  bool refused = false;
  Hint why;
};

Refusal refused_stream(int fd, std::string_view stream, std::optional<std::vector<KeptFile>>& kept,
                       const RunFiles& run, Status& looked) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  if (!kept) {
    kept.emplace();
    looked = protected_files(*kept, &run);
  }
  const std::string name = name_of_descriptor("/proc/self/fd/" + std::to_string(fd));
  const auto refusal = [&](const std::string& words) {
    return Refusal{true, Hint::made([&] { return std::string(stream) + words; })};
  };
  if (looked.failed) return refusal(" is a file, and " + std::string(looked.hint.words()));
  if (const KeptFile* file = kept_as(*kept, identity_of(info))) {
    switch (file->kind) {
      case KeptFile::Kind::log: return refusal(" is " + std::string(kLogName) + ", the log");
      case KeptFile::Kind::archive: return refusal(" is " + name + ", an archive of the log");
      case KeptFile::Kind::given_log:
      case KeptFile::Kind::report: break;
    }
    return refusal(" is " + name + ", the log");
  }
  if (is_archive_name(last_component(name))) {
    return refusal(" is " + name + ", which has the name of an archive of the log");
  }
  return {};
}

}  // namespace

StreamsRefused refuse_standard_streams(std::string_view given_log) {
  StreamsRefused refused;
  // The log named on the command line, by what the path leads to, or standard input.
  RunFiles run;
  if (given_log == "-") {
    run.keep(STDIN_FILENO, KeptFile::Kind::given_log);
  } else if (!given_log.empty()) {
    int log = open_retrying(std::string(given_log), O_PATH);
    if (log >= 0) {
      run.keep(log, KeptFile::Kind::given_log);
      close_descriptor(log);
    }
  }
  std::optional<std::vector<KeptFile>> kept;
  Status looked;
  const Refusal output = refused_stream(STDOUT_FILENO, "standard output", kept, run, looked);
  const Refusal error = refused_stream(STDERR_FILENO, "standard error", kept, run, looked);
  refused.output = output.refused;
  refused.error = error.refused;
  if (refused.output || refused.error) {
    const Status why = looked.failed ? looked : Status::system(system_code::access_denied);
    refused.failure = why.told(refused.output ? output.why : error.why);
  }
  return refused;
}

}  // namespace bw::platform
