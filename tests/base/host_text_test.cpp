#include "base/host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw {
namespace {

TEST(HostText, GlyphsOfTheScreen) {
  const struct {
    unsigned char byte;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"},      {0x0A, "◙"}, {0x0D, "♪"},
      {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "},      {0x41, "A"}, {0x7E, "~"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x84, "ä"}, {0x8E, "Ä"},      {0x9E, "₧"}, {0x9F, "ƒ"},
      {0xB0, "░"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"},      {0xE6, "µ"}, {0xF9, "∙"},
      {0xFA, "·"}, {0xFC, "ⁿ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << "byte " << int(c.byte);
  }
}

TEST(HostText, EveryHighByteSurvivesTheWayThroughUtf8) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string utf8 = cp437_to_utf8(one);
    EXPECT_GE(utf8.size(), 2u) << "byte " << byte;
    EXPECT_EQ(utf8_to_cp437(utf8), one) << "byte " << byte;
  }
}

TEST(HostText, Conversions) {
  const struct {
    const char* cp437;
    const char* utf8;
  } both_ways[] = {
      {"", ""},
      {"BW.LOG\r\n\x1a\x01", "BW.LOG\r\n\x1a\x01"},  // bytes below 80h stay as they are
      {"M\x8ERZ.TXT", "MÄRZ.TXT"},
      {"m\x84rz \xFE done", "märz ■ done"},
  };
  for (const auto& c : both_ways) {
    EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8);
    EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437);
  }

  const struct {
    std::string utf8;
    std::string cp437;
  } to_cp437[] = {
      {"€uro", "?uro"},      // a character code page 437 lacks
      {"😀", "?"},            // four bytes, one character
      {"☺", "?"},            // the glyph of a control byte does not become one
      {"f\xe4r", "f\xe4r"},  // Latin-1, not UTF-8: taken as code page 437
      {"\xc3", "\xc3"},      // a sequence cut short at the end
      {"\xc3"
       "A",
       "\xc3"
       "A"},                             // a lead byte without its continuation
      {"\xc0\xaf", "\xc0\xaf"},          // overlong
      {"\xed\xa0\x80", "\xed\xa0\x80"},  // a surrogate
      {"\x84\xe4", "\x84\xe4"},          // stray continuation and lead bytes
  };
  for (const auto& c : to_cp437) {
    EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
  }
}

// The arguments after the program's name.
std::string letters_joined(const std::vector<std::string>& argv) {
  const std::vector<std::string_view> arguments(argv.begin() + 1, argv.end());
  return letters_of(arguments);
}

TEST(HostText, ArgumentsJoinedAsTheLetters) {
  const struct {
    std::vector<std::string> argv;
    std::string letters;
  } cases[] = {
      {{"bwlogsum"}, ""},
      {{"bwlogsum", "ns"}, "ns"},
      {{"bwlogsum", "F", "REPORT.TXT"}, "F REPORT.TXT"},
      {{"bwlogsum", "   S"}, "   S"},      // leading blanks stay: the command line drops them
      {{"bwlogsum", "", "", "P"}, "  P"},  // an empty argument is nothing between blanks
      {{"bwlogsum", "fday.txt  "}, "fday.txt  "},  // a quoted argument keeps trailing blanks
      {{"bwlogsum", "\tS"}, "\tS"},                // a tab is not a blank
      {{"bwlogsum", "   "}, "   "},
      {{"bwlogsum", "Fmärz.txt"}, "Fm\x84rz.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(letters_joined(c.argv), c.letters) << ::testing::PrintToString(c.argv);
  }
}

}  // namespace
}  // namespace bw
