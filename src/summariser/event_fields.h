#pragma once
// The fields of an event line as the scan's rules take them: the fixed columns, the column of a
// phrase, the characters from a column, the numbers of a time and the file name of a transfer.
// Columns count from 1. They run once or more for every event line of the log, so they are
// defined here, to be inlined where the rules use them.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace bw::event_fields {

// The fixed columns of an event line.
inline constexpr std::size_t kTimeColumn = 10;  // HH:MM, five characters
inline constexpr std::size_t kTimeLength = 5;
inline constexpr std::size_t kMinutesInTime = 4;  // the minutes, from the time's 4th character
inline constexpr std::size_t kTextColumn = 24;  // the event text: a logon's name, a program's text

inline constexpr std::size_t npos = std::string_view::npos;

// The column of the first `phrase` that begins at column `from` or later; 0 when there is none.
inline std::size_t position(std::string_view line, std::string_view phrase, std::size_t from = 1) {
  if (from > line.size()) return 0;
  const char* bytes = line.data();
  if (phrase.size() == 1) {
    const void* at = std::memchr(bytes + from - 1, phrase[0], line.size() - (from - 1));
    return at == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(at) - bytes) + 1;
  }
  if (phrase.size() > line.size()) return 0;
  // The phrases looked for this way begin with a blank, which is common; their second byte is
  // rarer, so that is what the fast byte search looks for.
  const std::size_t last = line.size() - phrase.size();
  for (std::size_t i = from - 1; i <= last;) {
    const void* second = std::memchr(bytes + i + 1, phrase[1], last - i + 1);
    if (second == nullptr) return 0;
    i = static_cast<std::size_t>(static_cast<const char*>(second) - bytes) - 1;
    if (bytes[i] == phrase[0] &&
        std::memcmp(bytes + i + 2, phrase.data() + 2, phrase.size() - 2) == 0) {
      return i + 1;
    }
    ++i;
  }
  return 0;
}

// The `count` characters from `column`: fewer when the line ends sooner, none beyond its end.
inline std::string_view characters(std::string_view line, std::size_t column,
                                   std::size_t count = npos) {
  if (column > line.size()) return {};
  return line.substr(column - 1, count);
}

// A count of characters from `from` up to just before `to`, none when `to` is not past `from`.
inline constexpr std::size_t span(std::size_t from, std::size_t to) {
  return to > from ? to - from : 0;
}

inline constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number that numeric input reads from the start of `text`, whatever the text holds.
int number_read_from(std::string_view text);

// Numeric input: blanks, tabs and LFs first are passed over, then an optional sign and the
// digits, which a decimal point and an exponent continue; the first character that cannot
// continue the number ends it. The value goes to the nearest whole number; text without a
// number, and a number that does not fit a 16-bit integer, read as 0.
inline int number_from(std::string_view text) {
  // The usual field of a time: two digits and nothing that could continue them.
  const std::size_t n = text.size();
  if (n >= 2 && is_digit(text[0]) && is_digit(text[1]) &&
      (n == 2 || !(is_digit(text[2]) || text[2] == '.' || text[2] == 'E' || text[2] == 'e'))) {
    return (text[0] - '0') * 10 + (text[1] - '0');
  }
  return number_read_from(text);
}

// The file name of a transfer line: the text after its last backslash, or after its last blank
// when it has no backslash.
inline std::string_view transferred_file(std::string_view line) {
  if (const void* slash = line.empty() ? nullptr : memrchr(line.data(), '\\', line.size())) {
    return line.substr(static_cast<std::size_t>(static_cast<const char*>(slash) - line.data()) + 1);
  }
  const std::size_t blank = line.rfind(' ');
  return blank == npos ? line : line.substr(blank + 1);
}

}  // namespace bw::event_fields
