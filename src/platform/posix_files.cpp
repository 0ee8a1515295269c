#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/host_text.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace bw::platform {

namespace {

// The program's own upper-casing: a to z and the seven accented letters of code page 437 that
// have a capital there. Applied to both sides, so a host entry matches as the program sees it.
std::string dos_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    unsigned char upper = byte;
    if (byte >= 'a' && byte <= 'z') {
      upper = byte - 'a' + 'A';
    } else {
      switch (byte) {
        case 0x84: upper = 0x8E; break;  // ä
        case 0x94: upper = 0x99; break;  // ö
        case 0x81: upper = 0x9A; break;  // ü
        case 0x82: upper = 0x90; break;  // é
        case 0xA4: upper = 0xA5; break;  // ñ
        case 0x86: upper = 0x8F; break;  // å
        case 0x87: upper = 0x80; break;  // ç
        default: break;
      }
    }
    c = static_cast<char>(upper);
  }
  return out;
}

// A program name brought onto a host path.
struct HostName {
  std::string path;
  bool directory_missing = false;  // a directory of the path does not exist
  bool exists = false;             // the last component names an existing entry
};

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
std::optional<std::string> matching_entry(const std::string& directory, std::string_view wanted) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  const std::string key = dos_upper(wanted);
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (dos_upper(utf8_to_cp437(name)) != key) continue;
    if (!found || name < *found) found = std::string(name);
  }
  return found;
}

// Resolves each component like a DOS drive would: an existing entry of that name in any letter
// case, the exact spelling first. A missing last component keeps the program's spelling.
HostName resolve(std::string_view name) {
  HostName host;
  std::string& path = host.path;
  std::size_t start = 0;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
    path = '/';  // a char: GCC 12 gives a false -Wrestrict on a one-byte literal here
    start = 1;
  }
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(start, end - start);
    const bool last = end == name.size();
    start = end + 1;
    if (component.empty()) {
      if (last && !path.empty() && path.back() != '/') path += '/';  // "SUB\" names a directory
      if (last) break;
      continue;
    }
    const std::string directory = path.empty() ? "." : path;
    if (!path.empty() && path.back() != '/') path += '/';
    const std::string spelled = cp437_to_utf8(component);
    const Entry entry = look_up(path + spelled);
    if (entry != Entry::missing) {
      path += spelled;
      if (last) host.exists = entry == Entry::found;
    } else if (const auto match = matching_entry(directory, component)) {
      path += *match;
      if (last) host.exists = true;
    } else {
      path += spelled;
      if (!last) host.directory_missing = true;
    }
    if (last) break;
  }
  return host;
}

Status failure(int err, Direction direction, const HostName& host) {
  if (err == ENOENT && host.directory_missing) return Status::system(syscode::path_not_found);
  return status_from_errno(err, direction);
}

int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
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
  const HostName host = resolve(name);
  if (host.directory_missing) return Status::system(syscode::path_not_found);
  const int fd = open_retrying(host.path, O_RDONLY | O_NOCTTY);
  if (fd < 0) return failure(errno, Direction::read, host);
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    return status_from_errno(err, Direction::read);
  }
  if (S_ISDIR(info.st_mode)) {  // a directory opens for reading here, but is no file
    ::close(fd);
    return Status::system(syscode::access_denied);
  }
  handle = fd;
  return Status::ok();
}

Status PosixFiles::create(std::string_view name, int& handle) {
  const HostName host = resolve(name);
  if (host.directory_missing) return Status::system(syscode::path_not_found);
  const int fd = open_retrying(host.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
  if (fd < 0) return failure(errno, Direction::write, host);
  handle = fd;
  return Status::ok();
}

Status PosixFiles::read(int handle, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(handle, buffer + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return status_from_errno(errno, Direction::read);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

Status PosixFiles::write(int handle, const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  while (written < size) {
    const ssize_t n = ::write(handle, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EDQUOT) break;  // a full medium: the short count tells
      return status_from_errno(errno, Direction::write);
    }
    if (n == 0) break;
    written += static_cast<std::size_t>(n);
  }
  return Status::ok();
}

Status PosixFiles::size(int handle, std::uint64_t& bytes) {
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end < 0) return status_from_errno(errno, Direction::other);
  if (::lseek(handle, 0, SEEK_SET) < 0) return status_from_errno(errno, Direction::other);
  bytes = static_cast<std::uint64_t>(end);
  return Status::ok();
}

Status PosixFiles::close(int handle) {
  // After EINTR the descriptor is gone on Linux; closing again could hit another file.
  if (::close(handle) != 0 && errno != EINTR) return status_from_errno(errno, Direction::other);
  return Status::ok();
}

Status PosixFiles::find(std::string_view name) {
  const HostName host = resolve(name);
  if (host.directory_missing) return Status::system(syscode::path_not_found);
  struct stat info;
  if (::stat(host.path.c_str(), &info) != 0) return failure(errno, Direction::other, host);
  // The look-up finds files, hidden ones included, but not directories.
  if (S_ISDIR(info.st_mode)) return Status::system(syscode::file_not_found);
  return Status::ok();
}

Status PosixFiles::rename(std::string_view from, std::string_view to) {
  const HostName source = resolve(from);
  if (source.directory_missing) return Status::system(syscode::path_not_found);
  const HostName target = resolve(to);
  if (target.directory_missing) return Status::system(syscode::path_not_found);
  // On a DOS drive BW140691.LOG and bw140691.log are one name: neither may be replaced.
  if (target.exists) return Status::system(syscode::access_denied);
  if (rename_no_replace(source.path, target.path) != 0) {
    return failure(errno, Direction::other, source);
  }
  return Status::ok();
}

}  // namespace bw::platform
