/*
 * Checks the plain-text record of a console: rows go out as lines of glyphs when they scroll off
 * the window, and the remaining ones at finish. The view hands its bytes to a callback that
 * gathers them in the fixture's output and counts the calls. Building one line is tested apart,
 * against a simple cell-by-cell version.
 */
#include "console/transcript_view.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/host_text.h"
#include "console/console.h"
#include "support/fake_host.h"

namespace bw {
namespace {

struct TranscriptFixture {
  std::string output;
  int writes = 0;
  // The callback holds this fixture's address, so a copied fixture's view would still write to the
  // first one's output.
  TranscriptView view{[this](std::string_view bytes) {
    output += bytes;
    ++writes;
  }};
  testing::FakeKeyboard keyboard;
  Console console{view, keyboard};
};

// A row cell by cell: each glyph, the trailing blanks and NULs left out.
std::string plain_line(const Cell* row) {
  // Only the end is trimmed: a blank or NUL with text after it stays, and an empty row becomes a
  // bare line end.
  int length = kColumns;
  while (length > 0 && (row[length - 1].ch == ' ' || row[length - 1].ch == 0)) --length;
  std::string line;
  for (int column = 0; column < length; ++column) line += cp437_glyph(row[column].ch);
  return line + "\n";
}

// The line is put together four cells at a time where it can be: every byte value, at every
// place of those four, among printable text and before trailing blanks and NULs of any length.
TEST(TranscriptLine, IsEachCellsGlyphWhereverItStands) {
  std::mt19937 random(7);
  for (int ch = 0; ch < 256; ++ch) {
    for (int at = 0; at < kColumns; ++at) {
      // An end past the row does no harm, as it is only compared with: at place 79, at + 9 is 88
      // and the whole row is text.
      for (const int text_end : {at + 1, at + 4, at + 9, kColumns}) {
        Cell row[kColumns];
        for (int column = 0; column < kColumns; ++column) {
          const bool text = column < text_end;
          row[column] = {
              static_cast<std::uint8_t>(text ? 0x20 + random() % 0x5F : (random() % 2 ? ' ' : 0)),
              static_cast<std::uint8_t>(random())};
        }
        row[at].ch = static_cast<std::uint8_t>(ch);
        ASSERT_EQ(transcript_line(row), plain_line(row)) << "byte " << ch << " at " << at;
      }
    }
  }
}

TEST(TranscriptView, WritesEachRowAsItScrollsOff) {
  TranscriptFixture t;
  EXPECT_EQ(t.console.frame().row, 1);
  EXPECT_EQ(t.console.frame().column, 1);
  t.console.set_colour(14, 1);
  t.console.write("\xfe Reading BW.LOG...   ");
  t.console.line_end();
  t.console.write("\x01 \x1b[2J\x07\xb0");
  t.console.line_end();
  // With the two line ends above, these 21 bring the cursor to row 24 without a scroll.
  for (int line = 3; line < 24; ++line) t.console.line_end();
  EXPECT_EQ(t.output, "") << "nothing has left the window yet";
  t.console.line_end();
  t.console.line_end();
  EXPECT_EQ(t.output, "\u25a0 Reading BW.LOG...\n\u263a \u2190[2J\u2591\n");
  EXPECT_EQ(t.writes, 2);
}

TEST(TranscriptView, EndsWithTheRowsUpToTheCursorOrTheLastText) {
  struct Case {
    const char* name;
    void (*act)(Console&);
    std::string rows;
  };
  // Output runs to the cursor's row or the last row with text, whichever is further down. In the
  // third case rows 2 to 24 give the 23 empty lines.
  const Case cases[] = {
      {"cursor below the text",
       [](Console& c) {
         c.write("one");
         c.line_end();
         c.write("two  ");
         c.line_end();
       },
       "one\ntwo\n\n"},
      {"cursor within the text",
       [](Console& c) {
         c.write("one");
         c.line_end();
         c.write("two");
         c.place_cursor(1, 5);
       },
       "one\ntwo\n"},
      {"text on row 25",
       [](Console& c) {
         c.write("top");
         c.place_cursor(25, 1);
         c.write(std::string("last\0\0", 6));
         c.place_cursor(2, 1);
       },
       "top\n" + std::string(23, '\n') + "last\n"},
      {"waiting to wrap on row 24",
       [](Console& c) {
         c.place_cursor(24, 1);
         c.write(std::string(80, '='));
       },
       std::string(23, '\n') + std::string(80, '=') + "\n"},
  };
  for (const Case& c : cases) {
    TranscriptFixture t;
    c.act(t.console);
    t.console.finish();
    EXPECT_EQ(t.output, c.rows) << c.name;
    t.console.finish();
    EXPECT_EQ(t.output, c.rows) << c.name << ": finished twice";
  }
}

}  // namespace
}  // namespace bw
