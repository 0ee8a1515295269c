#include "summariser/event_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace bw::event_fields {
namespace {

// The usual two digits of a time take a short way; everything else is read as numeric input.
// Both give what numeric input gives.
TEST(EventFields, NumberReading) {
  const struct {
    std::string text;
    int number;
  } cases[] = {
      // A time's fields, and what stops the two digits.
      {"14:35", 14},
      {"09", 9},
      {"35", 35},
      {"1 2", 1},
      {"123", 123},
      {"12.50", 13},
      {"12e1:", 120},
      {"12E1", 120},
      // Blanks, tabs and LFs first, and a sign.
      {" 9", 9},
      {"\t7", 7},
      {"\n8", 8},
      {"  +2", 2},
      {"-1", -1},
      {"+-1", 0},
      {"0 9", 0},
      // No number.
      {"", 0},
      {"+", 0},
      {"ab", 0},
      {":07", 0},
      {".", 0},
      // Fractions to the nearest whole number, halves away from zero.
      {"1.6", 2},
      {"2.5", 3},
      {"-2.5", -3},
      {".5", 1},
      {"5.", 5},
      {"1.4", 1},
      // Exponents.
      {"1.5E1", 15},
      {"25E-1", 3},
      {"3E", 3},
      {"3E:07", 3},
      {"1E-99999", 0},
      // Beyond a 16-bit integer: 0.
      {"32767", 32767},
      {"32768", 0},
      {"-32768", -32768},
      {"-32769", 0},
      {"99999", 0},
      {"1E99999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(number_from(c.text), c.number) << "[" << c.text << "]";
}

TEST(EventFields, Positions) {
  const struct {
    std::string line;
    std::string phrase;
    std::size_t from;
    std::size_t column;
  } cases[] = {
      {"a:b:c", ":", 1, 2},
      {"a:b:c", ":", 3, 4},
      {"a:b:c", ":", 5, 0},
      {"a:b:c", ":", 6, 0},  // beyond the line
      {"", "#", 1, 0},
      {"Pat at Home on-line at 2400 baud", " at ", 1, 4},
      {"x  at y", " at ", 1, 3},  // the blank before the phrase's own blank
      {"2400 baud", " baud", 1, 5},
      {"2400 baud", " baud", 6, 0},
      {" at", " at ", 1, 0},  // longer than the line
      {"on at", " at", 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(position(c.line, c.phrase, c.from), c.column)
        << "[" << c.phrase << "] in [" << c.line << "] from " << c.from;
  }
}

TEST(EventFields, CharactersFromAColumn) {
  EXPECT_EQ(characters("abcdef", 3, 2), "cd");
  EXPECT_EQ(characters("abc", 3), "c");
  EXPECT_EQ(characters("abc", 2, 10), "bc");
  EXPECT_EQ(characters("abc", 4), "");
  EXPECT_EQ(characters("abc", 9, 2), "");
  EXPECT_EQ(span(3, 5), 2u);
  EXPECT_EQ(span(5, 5), 0u);
  EXPECT_EQ(span(5, 3), 0u);
}

TEST(EventFields, TransferredFile) {
  const struct {
    std::string line;
    std::string file;
  } cases[] = {
      {"Upload of C:\\UPLOADS\\NEWTOOL.ZIP", "NEWTOOL.ZIP"},
      {"Download of D:\\FILES\\", ""},
      {"Upload of C:\\A B.ZIP", "A B.ZIP"},  // after the backslash, blanks and all
      {"Upload of NEWTOOL.ZIP", "NEWTOOL.ZIP"},
      {"Upload of ", ""},
      {"UPLOAD", "UPLOAD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(transferred_file(c.line), c.file) << c.line;
}

}  // namespace
}  // namespace bw::event_fields
