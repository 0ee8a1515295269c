#pragma once
// The eight key phrases of the log's event lines, all found in one pass over a line.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bw {

// In the order of the scan's rules.
enum Phrase {
  kLogon,
  kNewUser,
  kUpload,
  kDownload,
  kPosted,
  kDeleted,
  kProgram,
  kLogoff,
  kPhrases
};

inline constexpr std::string_view kPhraseText[kPhrases] = {
    "on-line at", "Name not in user", "Upload", "Download",
    "posted",     "deleted",          "DOS",    "User off-line",
};

// The column of each phrase's first occurrence in a line, 0 where it does not occur. A line
// holds at most 255 bytes; bytes after the 255th are not looked at.
class PhrasePositions {
 public:
  // Bytes after a line that the search may read; what they hold never counts.
  static constexpr std::size_t kReadAhead = 64;
  struct ReadAhead {};

  // Any line: it is copied, so that nothing after it is read.
  explicit PhrasePositions(std::string_view line);
  // A line followed by kReadAhead bytes that may be read, as the log reader's lines are: no
  // copy.
  PhrasePositions(std::string_view line, ReadAhead);

  std::size_t operator[](Phrase phrase) const { return at_[phrase]; }

 private:
  void search(const unsigned char* bytes, std::size_t n);
  [[gnu::always_inline]] void confirm(const unsigned char* bytes, std::size_t n, std::size_t i,
                                      unsigned candidates);

  unsigned missing_ = (1u << kPhrases) - 1;
  std::uint8_t at_[kPhrases] = {};  // columns of a line of at most 255 bytes
};

}  // namespace bw
