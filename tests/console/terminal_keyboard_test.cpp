#include "console/terminal_keyboard.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

using Kind = DecodedKey::Kind;

TEST(DecodeKey, TurnsTerminalSequencesIntoPcKeys) {
  struct Case {
    std::string input;
    std::string key;
    std::size_t length;
  };
  const std::string none;
  auto scan = [](int code) { return std::string{'\0', static_cast<char>(code)}; };
  const Case cases[] = {
      {"a", "a", 1},
      {"\r", "\r", 1},
      {"\x1b"
       "x",
       "\x1b", 1},  // ESC with a key after it: ESC first
      {"\x1bOP", scan(0x3B), 3},
      {"\x1bOS", scan(0x3E), 3},
      {"\x1b[11~", scan(0x3B), 5},
      {"\x1b[15~", scan(0x3F), 5},
      {"\x1b[17~", scan(0x40), 5},
      {"\x1b[21~", scan(0x44), 5},
      {"\x1b[23~", scan(0x85), 5},
      {"\x1b[24~", scan(0x86), 5},
      {"\x1b[[A", scan(0x3B), 4},
      {"\x1b[[E", scan(0x3F), 4},
      {"\x1b[A", scan(0x48), 3},
      {"\x1bOB", scan(0x50), 3},
      {"\x1b[C", scan(0x4D), 3},
      {"\x1b[D", scan(0x4B), 3},
      {"\x1b[1;5D", scan(0x4B), 6},
      {"\x1b[H", scan(0x47), 3},
      {"\x1b[1~", scan(0x47), 4},
      {"\x1bOF", scan(0x4F), 3},
      {"\x1b[4~", scan(0x4F), 4},
      {"\x1b[5~", scan(0x49), 4},
      {"\x1b[6~", scan(0x51), 4},
      {"\x1b[2~", scan(0x52), 4},
      {"\x1b[3~", scan(0x53), 4},
      {"\x1b[3;2~", scan(0x53), 6},
      {"\xc3\xa9", "\x82", 2},  // é, as code page 437 has it
      {"\xe2\x96\xa0rest", "\xfe", 3},
      {"\xff", "\xff", 1},  // not UTF-8: the byte as it came
  };
  for (const Case& c : cases) {
    const DecodedKey decoded = decode_key(c.input);
    EXPECT_EQ(decoded.kind, Kind::key) << testing::PrintToString(c.input);
    EXPECT_EQ(decoded.key, c.key) << testing::PrintToString(c.input);
    EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(c.input);
  }
}

TEST(DecodeKey, WaitsForTheRestOfASequenceAndDropsUnknownOnes) {
  for (const std::string input :
       {"", "\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\xc3", "\xe2\x96"}) {
    EXPECT_EQ(decode_key(input).kind, Kind::incomplete) << testing::PrintToString(input);
  }
  const DecodedKey unknown = decode_key("\x1b[99~a");
  EXPECT_EQ(unknown.kind, Kind::ignored);
  EXPECT_EQ(unknown.length, 5u);
  const DecodedKey mouse = decode_key("\x1b[<0;3;4M");
  EXPECT_EQ(mouse.kind, Kind::ignored);
  EXPECT_EQ(mouse.length, 9u);
}

}  // namespace
}  // namespace bw
