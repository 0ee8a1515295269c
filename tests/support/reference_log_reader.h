#pragma once
// The log channel's line rules taken byte by byte through a 128-byte block buffer, the plainest
// way to write them: the model that the tests and the fuzz targets hold the reader against.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bw::testing {

class ReferenceLogReader {
 public:
  explicit ReferenceLogReader(std::string_view file) : file_(file) { fetch(); }

  bool at_end() const {
    if (position_ < kBlock) return block_[position_] == kCtrlZ;
    return fetched_ >= file_.size();
  }

  // Whether the lines read so far took bytes, but none was ended by a CR.
  bool read_no_cr_line_end() const { return data_read_ && !cr_line_end_read_; }

  // A line, or nothing for "no more data". Lines of 255 bytes are cut there; the next read
  // begins with the 256th byte.
  std::optional<std::string> read_line() {
    std::string line;
    for (;;) {
      const int byte = next();
      if (byte < 0) {
        if (line.empty()) return std::nullopt;
        return line;
      }
      if (byte == '\r' && (line.empty() || line.back() != '\n')) {
        cr_line_end_read_ = true;
        take();
        while (next() == '\n') take();
        return line;
      }
      line += static_cast<char>(byte);
      take();
      if (line.size() == 255) return line;
    }
  }

 private:
  static constexpr std::size_t kBlock = 128;
  static constexpr char kCtrlZ = '\x1A';

  void fetch() {
    const std::size_t count = std::min(kBlock, file_.size() - fetched_);
    file_.copy(block_, count, fetched_);
    fetched_ += count;
    if (count < kBlock) block_[count] = kCtrlZ;
    position_ = 0;
  }
  // The byte at the reading position, -1 when the data has ended.
  int next() {
    if (position_ == kBlock) fetch();
    const char byte = block_[position_];
    return byte == kCtrlZ ? -1 : static_cast<unsigned char>(byte);
  }
  void take() {
    ++position_;
    data_read_ = true;
  }

  std::string_view file_;
  char block_[kBlock + 1] = {};
  std::size_t fetched_ = 0;
  std::size_t position_ = 0;
  bool data_read_ = false;
  bool cr_line_end_read_ = false;
};

}  // namespace bw::testing
