#include "platform/posix_report_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/posix_errno.h"
#include "platform/posix_io.h"

namespace bw::platform {

namespace {

// The name in any letter case, with a digit wherever `form` has '#'.
bool has_form(std::string_view name, std::string_view form) {
  if (name.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = name[i];
    if (form[i] == '#' ? !(c >= '0' && c <= '9') : upper_cased_byte(c) != form[i]) return false;
  }
  return true;
}

bool is_log_name(std::string_view name) { return has_form(name, "BW.LOG"); }
bool is_archive_name(std::string_view name) { return has_form(name, "BW######.LOG"); }

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

// The files that the log and the archives of the current directory are, by every name of the
// log's or the archive's form in any letter case.
Status protected_files(std::vector<Identity>& files) {
  return each_entry(".", [&](int directory, const char* name) {
    if (!is_log_name(name) && !is_archive_name(name)) return Status::ok();
    struct stat info;
    if (::fstatat(directory, name, &info, 0) == 0) {
      files.push_back({info.st_dev, info.st_ino});
      return Status::ok();
    }
    // A link that leads nowhere, or a name gone meanwhile, is no file to protect.
    if (errno == ENOENT || errno == ELOOP) return Status::ok();
    return status_from_errno(errno, Direction::read);
  });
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
  bool created = false;  // made by this try: a new file, none of those to protect
  int error = 0;         // errno when nothing was opened
};

Opened open_name(const std::string& at, int flags, bool create_or_empty) {
  Opened opened;
  // Never O_TRUNC: a file is emptied only once it is known not to be one of the kept.
  opened.fd = open_retrying(at, flags | O_NOFOLLOW | O_NOCTTY);
  if (opened.fd < 0 && errno == ENOENT && create_or_empty) {
    opened.fd = open_retrying(at, flags | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    opened.created = opened.fd >= 0;
  }
  if (opened.fd < 0) opened.error = errno;
  return opened;
}

// What was opened, taken or refused by what it is: one of the kept files, or an existing file
// that an archive's name led to, is refused; an existing file to be emptied is emptied only
// now. The descriptor is closed unless it is taken.
ReportTarget checked(const Opened& opened, bool archive_named, const std::vector<Identity>& kept,
                     bool create_or_empty) {
  ReportTarget target;
  int fd = opened.fd;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    target.refusal = status_from_errno(errno, Direction::other);
    close_descriptor(fd);
    return target;
  }
  const bool kept_file =
      std::find(kept.begin(), kept.end(), Identity{info.st_dev, info.st_ino}) != kept.end();
  if (kept_file || (archive_named && !opened.created)) {
    close_descriptor(fd);
    target.refusal = Status::system(system_code::access_denied);
    return target;
  }
  if (create_or_empty && !opened.created && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    target.refusal = status_from_errno(errno, Direction::write);
    close_descriptor(fd);
    return target;
  }
  target.fd = fd;
  return target;
}

}  // namespace

ReportTarget open_report_target(const std::string& path, int flags, bool create_or_empty) {
  constexpr int kMaxHops = 40;  // the kernel's own bound on symlinks in a row
  ReportTarget target;
  std::vector<Identity> kept;
  target.refusal = protected_files(kept);
  if (target.refusal.failed) return target;

  std::string at = path;
  bool archive_named = false;
  for (int hops = 0; hops < kMaxHops; ++hops) {
    archive_named = archive_named || is_archive_name(last_component(at));
    const Opened opened = open_name(at, flags, create_or_empty);
    if (opened.fd >= 0) return checked(opened, archive_named, kept, create_or_empty);
    // Only the create gives EEXIST: the name was made meanwhile, maybe as a link. Look again.
    if (opened.error == EEXIST) continue;
    if (opened.error != ELOOP) {
      target.error = opened.error;
      return target;
    }
    // The name is a symlink.
    const Hop hop = follow(at, target.error);
    if (hop == Hop::refused) target.refusal = Status::system(system_code::access_denied);
    if (hop == Hop::refused || hop == Hop::failed) return target;
  }
  target.error = ELOOP;
  return target;
}

}  // namespace bw::platform
