#pragma once
// The log channel: a text file read line by line. A CR ends a line unless the line's last byte
// is LF; the LF bytes after an ending CR are passed over; the first Ctrl-Z ends the data; a
// line holds at most 255 bytes, and the rest of a longer one is read as the next line.
//
// at_end() is true at a Ctrl-Z and at the file's end, but for one case: right after a line cut
// at 255 bytes that leaves the reading position at a multiple of 128 bytes, it only compares
// that position with the file's size at the open, so a Ctrl-Z that comes next does not count.
// That is how a reader that keeps the file in a 128-byte buffer, and does not refill it to
// answer, sees the end. This one fetches far larger blocks, and keeps of that buffer no more than
// the position in the file and whether the last cut fell on such a boundary. A file without a
// size, such as a pipe, has no size to compare with: its data ends where it ends, a Ctrl-Z
// included, as at any other place; the lines read are the same either way.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "platform/files.h"

namespace bw {

class LogReader {
 public:
  static constexpr std::size_t kMaxLine = 255;
  // After the view of a line, this many bytes may be read, whatever they hold, until the next
  // read_line() or at_end(): a search may take a line in whole blocks.
  static constexpr std::size_t kReadAhead = 64;

  // `opened` is told which file each open met, as soon as it is open.
  using Opened = std::function<void(const platform::FileIdentity& file)>;
  explicit LogReader(platform::Files& files, Opened opened = {});
  ~LogReader();

  // Opens the file of that name, taken as given and cut at 255 characters: the program's names
  // are upper-case already. A file that is missing while `archived_as` is there says so.
  void open(std::string_view name, std::string_view archived_as = {}, Location where = BW_HERE);
  // Opens the file that the command line names: its host path as typed, uncut, or standard input
  // (platform::Files::open_read_given).
  void open_given(std::string_view path, Location where = BW_HERE);
  // The file the last open met; unknown before the first.
  const platform::FileIdentity& identity() const { return identity_; }
  // True when the data has ended, by the rule above.
  bool at_end(Location where = BW_HERE) {
    // Most calls stand inside fetched bytes, where the answer is plain.
    if (handle_ >= 0 && begin_ < end_ && !line_feeds_pending_ && !end_by_size_) return false;
    return at_end_the_long_way(where);
  }
  // The next line, or false for "no more data". The view lives until the next read_line() or
  // at_end().
  bool read_line(std::string_view& line, Location where = BW_HERE) {
    if (handle_ >= 0 && !line_feeds_pending_ && whole_line_fetched(line)) return true;
    return read_line_the_long_way(line, where);
  }
  void close(Location where = BW_HERE);
  // End of the program: closes what is open; a failure here is ignored.
  void close_quietly();
  bool is_open() const { return handle_ >= 0; }
  // Whether what was read since the open held data, but not one line that a CR ended: a log
  // whose CR LF line ends were turned into LF alone reads as lines of 255 bytes run together.
  bool read_no_cr_line_end() const { return position_ != 0 && !cr_line_end_read_; }
  // Whether no byte came from the file since its open.
  bool was_empty() const { return !data_came_; }

 private:
  // A cut line that leaves the position at a multiple of this leaves at_end() to the size.
  static constexpr std::size_t kCutBoundary = 128;
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;

  // The bits of the CR bytes of the buffer, one per byte, 64 to a word.
  static constexpr std::size_t kCrWords = (kBlock + kMaxLine + 63) / 64;

  // Where the bytes fetched do not tell: the log not open, line feeds still to pass over, the
  // last cut on the boundary, a line that runs past what is fetched, the file's end.
  bool at_end_the_long_way(Location where);
  bool read_line_the_long_way(std::string_view& line, Location where);
  // The common line: its ending CR and the LF bytes after it all fetched.
  bool whole_line_fetched(std::string_view& line);
  // Fetches the next block behind the bytes not yet taken; returns the bytes added.
  std::size_t fill(Location where);
  void mark_line_ends();
  void take(std::size_t count) {
    begin_ += count;
    position_ += count;
  }
  void pass_over_line_feeds(Location where);
  // Reading begins on the file just opened on `handle`.
  void start_reading(int handle, Location where);

  platform::Files& files_;
  Opened opened_;
  platform::FileIdentity identity_;
  int handle_ = -1;
  std::vector<char> buffer_;
  std::vector<std::uint64_t> cr_bits_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes fetched and not yet taken
  bool file_ended_ = false;          // nothing more comes: a short read or a Ctrl-Z was met
  std::uint64_t size_at_open_ = 0;   // platform::kUnknownSize for a pipe
  std::uint64_t position_ = 0;       // bytes taken from the file so far
  bool line_feeds_pending_ = false;
  bool end_by_size_ = false;
  bool cr_line_end_read_ = false;  // beside end_by_size_: the common line sets both at once
  bool data_came_ = false;         // a read gave a byte, a Ctrl-Z included
};

inline bool LogReader::whole_line_fetched(std::string_view& line) {
  const std::size_t stop = begin_ + std::min(end_ - begin_, kMaxLine);
  std::size_t word = begin_ / 64;
  std::uint64_t bits = cr_bits_[word] & (~std::uint64_t{0} << (begin_ % 64));
  while (bits == 0) {
    if (++word * 64 >= stop) return false;
    bits = cr_bits_[word];
  }
  const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  if (at >= stop) return false;
  const char* start = buffer_.data() + begin_;
  const std::size_t length = at - begin_;
  // An LF followed by a CR stays in the line; the longer way sees to it.
  if (length != 0 && start[length - 1] == '\n') return false;
  line = std::string_view(start, length);
  take(length + 1);
  end_by_size_ = false;
  cr_line_end_read_ = true;
  while (begin_ < end_ && buffer_[begin_] == '\n') take(1);
  // LF bytes may still follow in the next block; they are passed over before the next look.
  line_feeds_pending_ = begin_ == end_ && !file_ended_;
  return true;
}

}  // namespace bw
