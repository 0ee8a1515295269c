#pragma once
// The log channel: a text file read line by line with the old system's rules. A CR ends a line
// unless the line's last byte is LF; the LF bytes after an ending CR are passed over; the first
// Ctrl-Z ends the data; a line holds at most 255 bytes.
//
// The old channel read the file through a 128-byte block buffer. The reader fetches far larger
// blocks, and keeps just enough of the old buffer's state (the reading position in the file and
// whether the old buffer would stand used up) that every line and every end test come out the
// same.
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

  void open(std::string_view name, Location where = BW_HERE);
  // True when the data has ended (the end test of the old system, byte for byte).
  bool at_end(Location where = BW_HERE);
  // The next line, or false for "no more data". The view lives until the next read or end test.
  bool read_line(std::string_view& line, Location where = BW_HERE);
  void close(Location where = BW_HERE);
  // End of the program: closes what is open; a failure here is ignored.
  void close_quietly();
  bool is_open() const { return handle_ >= 0; }

 private:
  static constexpr std::size_t kOldBlock = 128;
  static constexpr std::size_t kBlock = 64 * 1024;

  // Fetches the next block behind the bytes not yet taken; returns the bytes added.
  std::size_t fill(Location where);
  void take(std::size_t count) {
    begin_ += count;
    position_ += count;
  }
  void pass_over_line_feeds(Location where);

  platform::Files& files_;
  int handle_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes fetched and not yet taken
  bool file_ended_ = false;          // nothing more comes: a short read or a Ctrl-Z was met
  std::uint64_t size_at_open_ = 0;
  std::uint64_t position_ = 0;  // bytes taken from the file so far
  bool line_feeds_pending_ = false;
  bool old_block_used_up_ = false;
};

}  // namespace bw
