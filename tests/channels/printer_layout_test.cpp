#include "channels/printer_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bw {
namespace {

// A text, or a line end for nothing.
PrinterWrite piece_of(const std::optional<std::string>& text) {
  return text ? PrinterWrite::text(*text) : PrinterWrite::line_end();
}

std::string of(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

// One text or line end laid out from a column count: the bytes the port gets, and the count
// once it took them all.
struct LayoutCase {
  const char* what;
  int columns;
  std::optional<std::string> text;
  std::string bytes;
  int after;
};

TEST(PrinterLayout, FitRuleAndAutomaticLineEnd) {
  const LayoutCase cases[] = {
      {"a text that fits", 0, "abc", "abc", 3},
      {"would end in column 85: a new line first", 75, "0123456789", "\r\n0123456789", 10},
      {"ends in column 80: the printer ends the line", 70, "0123456789", "0123456789\r\n", 0},
      {"longer than a line: never moved, it wraps", 0, of(90, 'b'),
       of(80, 'b') + "\r\n" + of(10, 'b'), 10},
      {"longer than a line, from column 5", 5, of(90, 'b'), of(75, 'b') + "\r\n" + of(15, 'b'), 15},
      {"fills the line: ended at once", 0, of(80, 'c'), of(80, 'c') + "\r\n", 0},
      {"a whole line after one column starts anew", 1, of(80, 'f'), "\r\n" + of(80, 'f') + "\r\n",
       0},
      {"two columns after 79 do not fit", 79, "ef", "\r\nef", 2},
      {"control bytes are printed and count as columns", 0, "\t\x0C", "\t\x0C", 2},
      {"the text's own CR LF are columns too", 10, "x\r\n", "x\r\n", 13},
      {"the empty text sends nothing", 79, "", "", 79},
      {"a line end", 42, std::nullopt, "\r\n", 0},
      {"a line end after a full line is an empty line", 0, std::nullopt, "\r\n", 0},
  };
  for (const LayoutCase& c : cases) {
    std::string bytes = "held from before";
    EXPECT_EQ(piece_of(c.text).lay_out(c.columns, bytes), c.after) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
    // Taken whole, the replay ends where the layout does.
    EXPECT_EQ(piece_of(c.text).columns_after(c.columns, c.bytes.size()), c.after) << c.what;
  }
}

// The count after the port took 0, 1, 2, ... bytes of a layout, up to all of them.
struct TakenCase {
  const char* what;
  int columns;
  std::optional<std::string> text;
  std::vector<int> after_taken;
};

TEST(PrinterLayout, ThePortTakingOnlySomeBytesLeavesTheCountWhereTheyStopped) {
  const TakenCase cases[] = {
      {"the line end before a text that does not fit, cut after its CR, has not ended the line",
       75,
       "012345",
       {75, 75, 0, 1, 2, 3, 4, 5, 6}},
      {"the byte that fills column 80 taken, its line end not", 77, "abc", {77, 78, 79, 80, 80, 0}},
      {"a line end", 42, std::nullopt, {42, 42, 0}},
      {"the text's own CR is a column", 0, "\r\n", {0, 1, 2}},
  };
  for (const TakenCase& c : cases) {
    for (std::size_t taken = 0; taken < c.after_taken.size(); ++taken) {
      EXPECT_EQ(piece_of(c.text).columns_after(c.columns, taken), c.after_taken[taken])
          << c.what << ", " << taken << " taken";
    }
    std::string bytes;
    piece_of(c.text).lay_out(c.columns, bytes);
    EXPECT_EQ(bytes.size() + 1, c.after_taken.size()) << c.what;
  }
}

}  // namespace
}  // namespace bw
