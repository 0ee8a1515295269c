#pragma once
// Files and directories. Names are the program's own (code page 437, DOS-style, upper-cased);
// the host side resolves them onto real paths. A failure may carry a hint (the file, and why),
// which the failure's line on standard error ends with.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/status.h"

namespace bw::platform {

// Which file a name led to when it was opened, whatever names it has: its device and inode.
// The default, no file, matches none.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity&) const = default;
};

// A file named on the command line by this name is the standard stream: standard input to read,
// standard output to write.
inline constexpr std::string_view kStandardStream = "-";

// The size of a file that has none to tell, such as a pipe: its data ends where it ends.
inline constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

class Files {
 public:
  virtual ~Files() = default;
  // Opens a regular file; anything else (a directory, a FIFO, a device) is refused as access
  // denied, before anything waits on it.
  virtual Status open_read(std::string_view name, int& handle) = 0;
  // Opens a file that the command line names by its path on the host, as typed (UTF-8, no letter
  // case matched, nothing upper-cased), as open_read() opens a regular file; or, for
  // kStandardStream, standard input, which may also be a pipe. A hint names it as given, or as
  // standard input.
  virtual Status open_read_given(std::string_view path, int& handle) = 0;
  // The file open on `handle`.
  virtual Status identity(int handle, FileIdentity& file) = 0;
  // Creates the file, or empties it when it exists. The report's file: one that is the log or
  // an archive of it is refused as access denied, and nothing is created or emptied.
  virtual Status create(std::string_view name, int& handle) = 0;
  // Creates, or empties, a file that the command line names by its host path, as typed, with
  // the refusals of create(), and the report's own file and a new file of the log's name in
  // any letter case refused too; or, for kStandardStream, writes standard output. The calls as
  // data go there: their bytes reach a terminal as they are. A hint names it as given, or as
  // standard output.
  virtual Status create_given(std::string_view path, int& handle) = 0;
  // Fewer bytes than asked only at the end of the file.
  virtual Status read(int handle, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Fewer bytes written than asked means the medium is full (or the file at its size limit);
  // the host may also tell so as Status::full(), `written` still the bytes that fitted.
  virtual Status write(int handle, const char* data, std::size_t size, std::size_t& written) = 0;
  // The bytes from the position to the file's end, leaving the position where it was;
  // kUnknownSize for a file that cannot tell (a pipe).
  virtual Status size(int handle, std::uint64_t& bytes) = 0;
  virtual Status close(int handle) = 0;
  // Looks the name up, hidden files included.
  virtual Status find(std::string_view name) = 0;
  // Renames in place; fails rather than replace an existing name, with system_code::file_exists
  // when the new name is taken in any letter case. When `from_is` is known, `from` is renamed
  // only while it is still that file, else system_code::file_replaced.
  virtual Status rename(std::string_view from, std::string_view to,
                        const FileIdentity& from_is) = 0;
};

}  // namespace bw::platform
