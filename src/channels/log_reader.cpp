#include "channels/log_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "channels/archive.h"
#include "channels/channel_name.h"

namespace bw {

BW_LOCATION_RANGE(10000);

namespace {
constexpr char kCtrlZ = '\x1A';
// Room behind the fetched bytes, so that the line ends are marked 64 bytes at a time.
constexpr std::size_t kSlack = 64;
// Every line ends by the fetched bytes' end, which leaves at least kSlack bytes behind it.
static_assert(kSlack >= LogReader::kReadAhead);
}  // namespace

// The block buffer is taken with the program's other tables, all made at once when the program
// starts: a run that would not have the room ends before it begins.
LogReader::LogReader(platform::Files& files, Opened opened)
    : files_(files),
      opened_(std::move(opened)),
      buffer_(kBlock + kMaxLine + kSlack),
      cr_bits_(kCrWords) {}

LogReader::~LogReader() { close_quietly(); }

void LogReader::open(std::string_view name, std::string_view archived_as, Location where) {
  if (handle_ >= 0) raise_failure(error::file_already_open, where);
  if (name.empty()) raise_failure(error::bad_file_name, where);

  int handle = -1;
  const std::string_view channel = channel_name(name);
  check(with_archive_told(files_, files_.open_read(channel, handle), channel, archived_as), where);
  start_reading(handle, where);
}

void LogReader::open_given(std::string_view path, Location where) {
  if (handle_ >= 0) raise_failure(error::file_already_open, where);
  if (path.empty()) raise_failure(error::bad_file_name, where);
  int handle = -1;
  check(files_.open_read_given(path, handle), where);
  start_reading(handle, where);
}

void LogReader::start_reading(int handle, Location where) {
  handle_ = handle;
  // Known before anything is read: the file read is the one that may be archived.
  check(files_.identity(handle_, identity_), where);
  if (opened_) opened_(identity_);
  begin_ = end_ = 0;
  file_ended_ = false;
  position_ = 0;
  line_feeds_pending_ = false;
  end_by_size_ = false;
  cr_line_end_read_ = false;
  data_came_ = false;
  check(files_.size(handle_, size_at_open_), where);
  // The first block is read at the open, so a failing disk shows here.
  fill(where);
}

std::size_t LogReader::fill(Location where) {
  // A line that runs past the fetched bytes moves to the front, so it stays in one piece.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  std::size_t got = 0;
  check(files_.read(handle_, buffer_.data() + kept, kBlock, got), where);
  if (got > 0) data_came_ = true;
  if (got < kBlock) file_ended_ = true;
  if (const void* stop = std::memchr(buffer_.data() + kept, kCtrlZ, got)) {
    got = static_cast<std::size_t>(static_cast<const char*>(stop) - (buffer_.data() + kept));
    file_ended_ = true;
  }
  end_ = kept + got;
  mark_line_ends();
  return got;
}

// Bits past the fetched bytes are left as they fall: a line never looks beyond them.
void LogReader::mark_line_ends() {
  const std::size_t words = (end_ + 63) / 64;
  const char* bytes = buffer_.data();
  // A flag byte for each byte, 1 for CR, in a plain loop that compilers widen to vector
  // compares where the machine has them; then one multiplication gathers eight flags, the
  // first byte's lowest, into the low eight bits of the mask.
  constexpr std::uint64_t kGather = 0x0102040810204080;
  for (std::size_t w = 0; w < words; ++w) {
    char flags[64];
    for (std::size_t i = 0; i < 64; ++i) flags[i] = bytes[w * 64 + i] == '\r' ? 1 : 0;
    std::uint64_t bits = 0;
    for (std::size_t part = 0; part < 8; ++part) {
      bits |= (first_byte_lowest(flags + part * 8) * kGather >> 56) << (part * 8);
    }
    cr_bits_[w] = bits;
  }
}

void LogReader::pass_over_line_feeds(Location where) {
  line_feeds_pending_ = false;
  for (;;) {
    while (begin_ < end_ && buffer_[begin_] == '\n') take(1);
    if (begin_ < end_ || file_ended_) return;
    fill(where);
  }
}

bool LogReader::at_end_the_long_way(Location where) {
  if (handle_ < 0) raise_failure(error::bad_file_number, where);
  if (line_feeds_pending_) pass_over_line_feeds(where);
  // Right after a cut on the boundary, no byte is looked at: a Ctrl-Z there is not the end.
  if (end_by_size_ && size_at_open_ != platform::kUnknownSize) return position_ >= size_at_open_;
  if (begin_ == end_ && !file_ended_) fill(where);
  return begin_ == end_;
}

bool LogReader::read_line_the_long_way(std::string_view& line, Location where) {
  if (handle_ < 0) raise_failure(error::bad_file_number, where);
  if (line_feeds_pending_) pass_over_line_feeds(where);
  end_by_size_ = false;
  std::size_t searched = 0;  // bytes of the line that hold no line-ending CR
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const std::size_t limit = std::min(end_ - begin_, kMaxLine);
    for (std::size_t at = searched; at < limit;) {
      const void* cr = std::memchr(start + at, '\r', limit - at);
      if (cr == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(cr) - start);
      if (at == 0 || start[at - 1] != '\n') {
        line = std::string_view(start, at);
        take(at + 1);
        line_feeds_pending_ = true;
        cr_line_end_read_ = true;
        return true;
      }
      ++at;  // an LF followed by a CR stays in the line
    }
    if (limit == kMaxLine) {
      line = std::string_view(start, kMaxLine);
      take(kMaxLine);
      end_by_size_ = position_ % kCutBoundary == 0;
      return true;
    }
    searched = limit;
    if (file_ended_ || fill(where) == 0) {
      // The data ends inside the line: the last line, without its CR.
      if (limit == 0) return false;
      line = std::string_view(buffer_.data() + begin_, limit);
      take(limit);
      return true;
    }
  }
}

void LogReader::close(Location where) {
  if (handle_ < 0) return;
  const int handle = handle_;
  handle_ = -1;
  check(files_.close(handle), where);
}

void LogReader::close_quietly() {
  if (handle_ < 0) return;
  const int handle = handle_;
  handle_ = -1;
  files_.close(handle);
}

}  // namespace bw
