#pragma once
// The log channel: a text file read line by line with the old system's rules. A CR ends a line
// unless the line's last byte is LF; the LF bytes after an ending CR are passed over; the first
// Ctrl-Z ends the data; a line holds at most 255 bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "channels/failure.h"
#include "platform/files.h"

namespace bw {

class LogReader {
 public:
  static constexpr std::size_t kMaxLine = 255;

  explicit LogReader(platform::Files& files);
  ~LogReader();

  void open(std::string_view name, Location where = Location::current());
  // True when the data has ended (the end test of the old system, byte for byte).
  bool at_end(Location where = Location::current());
  // The next line, or false for "no more data". The view lives until the next read.
  bool read_line(std::string_view& line, Location where = Location::current());
  void close(Location where = Location::current());
  // End of the program: closes what is open; a failure here is ignored.
  void close_quietly();
  bool is_open() const { return handle_ >= 0; }

 private:
  platform::Files& files_;
  int handle_ = -1;
  // Implementation state (buffering) is the reader's own.
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::uint64_t size_at_open_ = 0;
  std::uint64_t consumed_ = 0;
  bool data_ended_ = false;
  char line_[kMaxLine];
};

}  // namespace bw
