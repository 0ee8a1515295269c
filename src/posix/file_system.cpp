#include "posix/file_system.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>

#include "base/host_text.h"
#include "base/log_names.h"
#include "base/text.h"
#include "posix/errors.h"
#include "posix/io.h"
#include "posix/report_target.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace bw::platform {

namespace {

// A program name brought onto a host path.
struct HostName {
  std::string path;
  bool exists = false;  // the last component names an existing entry
};

// The name as the program shows it, and the host's path where that differs: "SUB/DAY.TXT
// (sub/DAY.TXT)".
std::string shown_name(std::string_view name, const std::string& path) {
  std::string shown = cp437_to_utf8(name);
  if (!path.empty() && path != shown) shown += " (" + path + ")";
  return shown;
}

// The outcome with a hint that names the file first: "REPORT.TXT: " and the words it carries.
// `shown` is the file's name as a hint shows it; without one the words stand alone.
Status about(const Status& outcome, const std::string* shown) {
  if (outcome.hint.empty() || shown == nullptr) return outcome;
  return outcome.told(
      Hint::made([&] { return *shown + ": " + std::string(outcome.hint.words()); }));
}

Status about(const Status& outcome, std::string_view name, const std::string& path) {
  if (outcome.hint.empty()) return outcome;
  return outcome.told(Hint::made(
      [&] { return shown_name(name, path) + ": " + std::string(outcome.hint.words()); }));
}

// A file that is not there, and where it was looked for: the current directory, for a name
// without a directory part (`here`).
Status missing(const std::string& shown, bool here) {
  return Status::system(system_code::file_not_found).told(Hint::made([&] {
    return shown + " is missing" + (here ? " from " + directory_words(".") : "");
  }));
}

Status missing(std::string_view name, const std::string& path) {
  return missing(shown_name(name, path), name.find_first_of("/\\") == std::string_view::npos);
}

// An entry that is a directory, where a file was meant.
Status a_directory(int system_code, const std::string& shown) {
  return Status::system(system_code).told(Hint::made([&] {
    return shown + ": it is a directory";
  }));
}

Status a_directory(int system_code, std::string_view name, const std::string& path) {
  return a_directory(system_code, shown_name(name, path));
}

// What an entry that is no regular file is, in a few words; empty for a regular file.
std::string_view kind_of_entry(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no file";
}

// A file to be read that is something else: refused as access denied, a directory as before.
// `wanted` is what it should have been ("a file").
Status not_a_file(mode_t mode, const std::string& shown, std::string_view wanted = "a file") {
  if (S_ISDIR(mode)) return a_directory(system_code::access_denied, shown);
  return Status::system(system_code::access_denied).told(Hint::made([&] {
    return shown + " is " + std::string(kind_of_entry(mode)) + ", not " + std::string(wanted);
  }));
}

enum class Entry { found, missing, unknown };

// Unknown when the look-up itself is refused (no search permission, a file in the path, a name
// too long): the operation on the path then meets and reports the same refusal.
Entry look_up(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) return Entry::found;
  return errno == ENOENT ? Entry::missing : Entry::unknown;
}

// The entry of `directory` that matches `wanted` (code page 437) when letter case is ignored;
// of several, the first in byte order, so that the choice does not depend on the directory.
// Empty when there is none. Both names are upper-cased by the program's rule, so a host entry
// matches as the program sees it.
Status matching_entry(const std::string& directory, std::string_view wanted, std::string& found) {
  const std::string key = upper_cased(wanted);
  found.clear();
  return each_entry(directory, [&](int, const char* entry) {
    const std::string_view name = entry;
    if (upper_cased(utf8_to_cp437(name)) == key && (found.empty() || name < found)) found = name;
    return Status::ok();
  });
}

// Brings one component of a name onto the host path, after the directory that `host.path`
// names so far: the entry of that spelling when there is one, else the entry that matches it in
// another letter case, else the program's own spelling. A directory that cannot be read fails
// the look-up: taking its entry for missing could create a second file beside one of another
// letter case.
Status resolve_component(std::string_view name, std::string_view component, bool last,
                         HostName& host) {
  std::string& path = host.path;
  const std::string directory = path.empty() ? "." : path;
  if (!path.empty() && path.back() != '/') path += '/';
  const std::string spelled = cp437_to_utf8(component);
  const Entry entry = look_up(path + spelled);
  std::string match;
  if (entry == Entry::missing) {
    if (const Status read = matching_entry(directory, component, match); read.failed) {
      return read.told(Hint::made([&] {
        return directory_words(directory) + ", could not be read to look for " + spelled + ": " +
               std::string(read.hint.words());
      }));
    }
  }
  if (!match.empty()) {
    path += match;
    if (last) host.exists = true;
    return Status::ok();
  }
  path += spelled;
  if (entry == Entry::missing && !last) {
    return Status::system(system_code::path_not_found).told(Hint::made([&] {
      return cp437_to_utf8(name) + ": there is no directory " + path;
    }));
  }
  if (last) host.exists = entry == Entry::found;
  return Status::ok();
}

// Resolves a program name component by component, like a DOS drive: an existing entry of that
// name in any letter case, the exact spelling first. A missing last component keeps the
// program's spelling; a missing directory is "path not found".
Status resolve(std::string_view name, HostName& host) {
  std::size_t start = 0;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    host.path = '/';  // a char: GCC 12 gives a false -Wrestrict on a one-byte literal here
    start = 1;
  }
  for (;;) {
    const std::size_t separator = name.find_first_of("/\\", start);
    const bool last = separator == std::string_view::npos;
    const std::size_t end = last ? name.size() : separator;
    const std::string_view component = name.substr(start, end - start);
    if (!component.empty()) {
      if (Status resolved = resolve_component(name, component, last, host); resolved.failed) {
        return resolved;
      }
    } else if (last && !host.path.empty() && host.path.back() != '/') {
      host.path += '/';  // "SUB\" names a directory
    }
    if (last) return Status::ok();
    start = end + 1;
  }
}

// Writes the bytes to a terminal as the console shows text: every byte as its code page 437
// glyph in UTF-8, control bytes included, and a CR LF pair as the line end it is; so a name in
// the log never moves the cursor, retitles the window or sets a colour. `written` counts the
// bytes of `data` whose glyphs were written; tells 0 or the errno of write_fully.
int write_glyphs(int fd, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  char glyphs[3 * 1024 + 2];  // a glyph takes at most three bytes
  while (written < size) {
    std::size_t at = 0;
    std::size_t taken = written;
    for (; taken < size && at < sizeof glyphs - 3; ++taken) {
      if (data[taken] == '\r' && taken + 1 < size && data[taken + 1] == '\n') {
        glyphs[at++] = '\r';
        glyphs[at++] = '\n';
        ++taken;
        continue;
      }
      const std::string_view glyph = cp437_glyph(static_cast<unsigned char>(data[taken]));
      glyph.copy(glyphs + at, glyph.size());
      at += glyph.size();
    }
    std::size_t sent = 0;
    if (const int err = write_fully(fd, glyphs, at, sent); err != 0) return err;
    written = taken;
  }
  return 0;
}

// Renames without ever replacing `to`, also when another process creates it meanwhile.
int rename_no_replace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) ==
      0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without the flag: a hard link cannot replace anything either.
  if (::link(from.c_str(), to.c_str()) != 0) return -1;
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    errno = err;
    return -1;
  }
  return 0;
}

}  // namespace

Status PosixFiles::open_read(std::string_view name, int& handle) {
  HostName host;
  if (Status resolved = resolve(name, host); resolved.failed) return resolved;
  const bool here = name.find_first_of("/\\") == std::string_view::npos;
  return open_regular(host.path, shown_name(name, host.path), here, handle);
}

Status PosixFiles::open_read_given(std::string_view path, int& handle) {
  if (path == kStandardStream) return open_standard_input(handle);
  const std::string given(path);
  Status opened = open_regular(given, given, given.find('/') == std::string::npos, handle);
  if (!opened.failed && run_ != nullptr) run_->keep(handle, KeptFile::Kind::given_log);
  return opened;
}

Status PosixFiles::open_regular(const std::string& path, const std::string& shown, bool here,
                                int& handle) {
  // Non-blocking, so that a FIFO is refused at once rather than waited on for a writer.
  const int fd = open_retrying(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return missing(shown, here);
    const int err = errno;
    // A socket cannot be opened; it is no file all the same.
    struct stat info;
    if (err == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      return not_a_file(info.st_mode, shown);
    }
    return about(errno_status(err, Direction::read), &shown);
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    return about(errno_status(err, Direction::read), &shown);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return not_a_file(info.st_mode, shown);
  }
  // A regular file reads the same either way; the reads wait as they always did.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle = fd;
  remember(fd, shown);
  return Status::ok();
}

// Standard input as the log: a file, or a pipe or a socket that a program writes the log to, read
// from where it stands, through a descriptor of the program's own that shares its position.
// Neither a terminal, where nobody types a log, nor a device.
Status PosixFiles::open_standard_input(int& handle) {
  const std::string shown = "standard input";
  struct stat info;
  if (::fstat(STDIN_FILENO, &info) != 0) return about(errno_status(errno, Direction::read), &shown);
  if (::isatty(STDIN_FILENO) == 1) {
    return Status::system(system_code::access_denied)
        .told(Hint::fixed("standard input is a terminal, not a file or a pipe: give the log on "
                          "it, as in --log - <BW140691.LOG"));
  }
  if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
    return not_a_file(info.st_mode, shown, "a file or a pipe");
  }
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return about(errno_status(errno, Direction::read), &shown);
  handle = fd;
  remember(fd, shown);
  if (run_ != nullptr) run_->keep(fd, KeptFile::Kind::given_log);
  return Status::ok();
}

Status PosixFiles::identity(int handle, FileIdentity& file) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return failed(handle, errno, Direction::other);
  file = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
  return Status::ok();
}

namespace {

// A time-out as a hint gives it: "5 s", "0.2 s".
std::string seconds_words(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  std::string words = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    words += "." + fraction;
  }
  return words + " s";
}

bool is_fifo(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

// Opened without blocking: a FIFO that nobody reads refuses the open (ENXIO) rather than holding
// it, and is tried again until a reader comes or the reader wait has passed. The descriptor stays
// non-blocking; the writes wait for room as they do on a descriptor the program was handed.
ReportTarget PosixFiles::open_for_report(const std::string& path) const {
  const auto deadline = std::chrono::steady_clock::now() + reader_wait_;
  for (;;) {
    ReportTarget target = open_report_target(path, O_WRONLY | O_NONBLOCK, true, run_);
    if (target.fd >= 0 || target.error != ENXIO || !is_fifo(path)) return target;
    if (std::chrono::steady_clock::now() >= deadline) {
      return {-1, Status::time_out().told(Hint::made([&] {
                return "it is a FIFO that nothing opened for reading within " +
                       seconds_words(reader_wait_);
              })),
              false, ENXIO};
    }
    ::poll(nullptr, 0, kReaderLook);
  }
}

namespace {

// A file that its directory refused to have made, with that directory, which is what the user may
// not write: "REPORT.TXT cannot be made in /srv/bbs: permission denied".
Status not_made(const Status& refused, const std::string& shown, const std::string& path) {
  return refused.told(Hint::made([&] {
    const std::size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    if (directory.empty()) directory = "/";
    if (!directory.starts_with('/')) {
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here) != nullptr) {
        directory = directory == "." ? std::string(here) : std::string(here) + "/" + directory;
      }
    }
    return shown + " cannot be made in " + directory + ": " + std::string(refused.hint.words());
  }));
}

}  // namespace

Status PosixFiles::create(std::string_view name, int& handle) {
  HostName host;
  if (Status resolved = resolve(name, host); resolved.failed) return resolved;
  const ReportTarget target = open_for_report(host.path);
  if (target.not_made) return not_made(target.failure, shown_name(name, host.path), host.path);
  if (target.fd < 0) return about(target.failure, name, host.path);
  handle = target.fd;
  remember(target.fd, shown_name(name, host.path));
  if (run_ != nullptr) run_->keep(target.fd, KeptFile::Kind::report);
  if (::isatty(target.fd) == 1) {
    try {
      terminals_.insert(target.fd);
    } catch (...) {
      ::close(target.fd);
      shown_.erase(target.fd);
      throw;
    }
  }
  return Status::ok();
}

Status PosixFiles::create_given(std::string_view path, int& handle) {
  const bool standard_output = path == kStandardStream;
  const std::string shown = standard_output ? "standard output" : std::string(path);
  const std::string host_path = standard_output ? "/dev/stdout" : std::string(path);
  // A new file of the log's name in another letter case would be taken for the log by a later
  // run; one that exists is refused below by what it is.
  struct stat info;
  if (!standard_output && is_log_name(last_component(host_path)) &&
      ::lstat(host_path.c_str(), &info) != 0 && errno == ENOENT) {
    return Status::system(system_code::access_denied).told(Hint::made([&] {
      return shown + ": it would have the name of the log";
    }));
  }
  const ReportTarget target = open_for_report(host_path);
  if (target.not_made) return not_made(target.failure, shown, host_path);
  if (target.fd < 0) {
    // A missing directory, which the report file's look-up finds before its open.
    if (target.error == ENOENT) {
      return Status::system(system_code::path_not_found).told(Hint::made([&] {
        const std::size_t slash = host_path.find_last_of('/');
        const std::string directory = slash == std::string::npos ? "."
                                      : slash == 0               ? "/"
                                                                 : host_path.substr(0, slash);
        return shown + ": there is no directory " + directory;
      }));
    }
    if (target.failure.system_code == system_code::invalid_handle) {
      return target.failure.told(Hint::fixed(
          "standard output: it was closed when the program started, so the calls would reach "
          "nobody"));
    }
    return about(target.failure, &shown);
  }
  handle = target.fd;
  remember(target.fd, shown);
  try {
    calls_.insert(target.fd);
  } catch (...) {
    close(target.fd);
    throw;
  }
  return Status::ok();
}

void PosixFiles::remember(int handle, const std::string& shown) {
  try {
    shown_[handle] = shown;
  } catch (...) {
    shown_.erase(handle);  // without the memory for it, a failure on the file names none
  }
}

const std::string* PosixFiles::shown(int handle) const {
  const auto it = shown_.find(handle);
  return it == shown_.end() ? nullptr : &it->second;
}

bool names_standard_output(std::string_view name) {
  HostName host;
  return !resolve(name, host).failed && is_standard_output(host.path);
}

bool names_the_controlling_terminal(std::string_view name) {
  HostName host;
  return !resolve(name, host).failed && is_the_controlling_terminal(host.path);
}

bool is_the_controlling_terminal(const std::string& path) {
  struct stat info;
  // The device /dev/tty is, whatever name leads to it.
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) == 5 &&
         minor(info.st_rdev) == 0;
}

Status PosixFiles::read(int handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(handle, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Standard input left non-blocking by whoever shares it: waited for.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd data{handle, POLLIN, 0};
        ::poll(&data, 1, -1);
        continue;
      }
      return failed(handle, errno, Direction::read);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

Status PosixFiles::write(int handle, const char* data, std::size_t size, std::size_t& written) {
  const int err = terminals_.contains(handle) ? write_glyphs(handle, data, size, written)
                                              : write_fully(handle, data, size, written);
  if (err == 0) return Status::ok();
  // A full medium, or a file at the size limit: what fitted is written.
  if (means_full(err)) return full(handle, err);
  if (err == EPIPE) return reader_gone(handle);
  return failed(handle, err, Direction::write);
}

Status PosixFiles::reader_gone(int handle) const {
  struct stat file, output;
  const bool standard_output = ::fstat(handle, &file) == 0 &&
                               ::fstat(STDOUT_FILENO, &output) == 0 &&
                               file.st_dev == output.st_dev && file.st_ino == output.st_ino;
  const bool calls = calls_.contains(handle);
  const Hint words =
      standard_output
          ? Hint::fixed(
                calls ? "the reader of standard output went away before the end of the calls"
                      : "the reader of standard output went away before the end of the report")
          : Hint::fixed(calls ? "its reader went away before the end of the calls"
                              : "its reader went away before the end of the report");
  return about(Status::device(device_code::general_failure).told(words), shown(handle));
}

Status PosixFiles::size(int handle, std::uint64_t& bytes) {
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0 && errno == ESPIPE) {
    bytes = kUnknownSize;  // a pipe or a socket
    return Status::ok();
  }
  if (at < 0) return failed(handle, errno, Direction::other);
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end < 0) return failed(handle, errno, Direction::other);
  if (::lseek(handle, at, SEEK_SET) < 0) return failed(handle, errno, Direction::other);
  bytes = end > at ? static_cast<std::uint64_t>(end - at) : 0;
  return Status::ok();
}

Status PosixFiles::close(int handle) {
  const int closing = handle;
  const Status closed = close_descriptor(handle);
  Status told = closed.failed ? about(closed, shown(closing)) : closed;
  shown_.erase(closing);
  terminals_.erase(closing);
  calls_.erase(closing);
  return told;
}

Status PosixFiles::failed(int handle, int err, Direction direction) const {
  return about(errno_status(err, direction), shown(handle));
}

Status PosixFiles::full(int handle, int err) const {
  return about(Status::full().told(errno_hint(err)), shown(handle));
}

Status PosixFiles::find(std::string_view name) {
  HostName host;
  if (Status resolved = resolve(name, host); resolved.failed) return resolved;
  struct stat info;
  if (::stat(host.path.c_str(), &info) != 0) {
    if (errno == ENOENT) return missing(name, host.path);
    return about(errno_status(errno, Direction::other), name, host.path);
  }
  // The look-up finds files, hidden ones included, but not directories.
  if (S_ISDIR(info.st_mode)) return a_directory(system_code::file_not_found, name, host.path);
  return Status::ok();
}

namespace {

// Whether `path` is still the file `wanted`; a failing look is told as the rename would tell it.
bool still_the_file(const std::string& path, const FileIdentity& wanted) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return true;  // the rename meets and tells the same
  return static_cast<std::uint64_t>(info.st_dev) == wanted.device &&
         static_cast<std::uint64_t>(info.st_ino) == wanted.inode;
}

}  // namespace

Status PosixFiles::rename(std::string_view from, std::string_view to, const FileIdentity& from_is) {
  HostName source, target;
  if (Status resolved = resolve(from, source); resolved.failed) return resolved;
  if (Status resolved = resolve(to, target); resolved.failed) return resolved;
  const auto taken = [&] {
    return Status::system(system_code::file_exists).told(Hint::made([&] {
      return shown_name(to, target.path) + " exists already";
    }));
  };
  // On a DOS drive BW140691.LOG and bw140691.log are one name: neither may be replaced.
  if (target.exists) return taken();
  // Looked at by the path the rename takes, right before it: a file put in its place between
  // the two would still be renamed, but they are two system calls in a row.
  if (from_is.known && !still_the_file(source.path, from_is)) {
    return Status::system(system_code::file_replaced);
  }
  if (rename_no_replace(source.path, target.path) != 0) {
    // EEXIST: the name was taken after the look-up.
    if (errno == EEXIST) return taken();
    const int err = errno;
    return status_from_errno(err, Direction::other).told(Hint::made([&] {
      return shown_name(from, source.path) + " could not be renamed to " +
             shown_name(to, target.path) + ": " + errno_words(err);
    }));
  }
  return Status::ok();
}

bool host_path_of(std::string_view name, std::string& path) {
  HostName host;
  if (resolve(name, host).failed) return false;
  path = host.path;
  return true;
}

}  // namespace bw::platform
