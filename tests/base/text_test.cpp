/*
 * Checks upper-casing, which works on single bytes and leaves some accented letters alone, and the
 * text of integers. Each number goes through both forms of its function, the one that returns a
 * string and the one that writes into the caller's buffer, and both must agree.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

namespace bw {
namespace {

TEST(UpperCasing, ChangesOnlyTheListedLetters) {
  EXPECT_EQ(upper_cased("az09{}~"), "AZ09{}~");
  EXPECT_EQ(upper_cased("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  EXPECT_EQ(upper_cased("\x85\x8A\x93\xA0"), "\x85\x8A\x93\xA0");  // à è ô á stay
}

TEST(NumberText, SignPlaceDigitsAndTheTrailingBlankOfThePrintedForm) {
  const std::pair<int, std::string> cases[] = {{0, " 0"},
                                               {5, " 5"},
                                               {-7, "-7"},
                                               {-12, "-12"},
                                               {32767, " 32767"},
                                               {-32768, "-32768"},
                                               {std::numeric_limits<int>::min(), "-2147483648"}};
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(number_text(value), text) << value;
    EXPECT_EQ(printed_number(value), text + " ") << value;
    // The room must hold the longest case, -2147483648, which has 11 characters; the printed form
    // needs one more.
    char room[kNumberTextRoom];
    EXPECT_EQ(number_text(room, value), text) << value;
    char printed_room[kPrintedNumberRoom];
    EXPECT_EQ(printed_number(printed_room, value), text + " ") << value;
  }
}

}  // namespace
}  // namespace bw
