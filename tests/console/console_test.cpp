/*
 * Drives a Console built on a fake video and a fake keyboard, then checks what it leaves behind:
 * cells, colours, cursor, scrolled-off rows, beeps and keys still queued. Many tests are tables
 * whose cases each get a new console, because a cursor or colour left by one case would change the
 * next. The layout cases go through small steps and are compared as one line of text, so a failure
 * shows the whole screen at once. Two tests instead run a pair of consoles side by side and
 * require that they agree.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "failure_number.h"
#include "fake_host.h"
#include "frame_print.h"

namespace bw {
namespace {

using testing::FakeKeyboard;
using testing::FakeVideo;

// The test framework builds a new fixture for each test, so colour, cursor and beep counts start
// afresh. The console is declared last because members are initialised in declaration order and it
// is built from the other two.
class ConsoleTest : public ::testing::Test {
 protected:
  FakeVideo video;
  FakeKeyboard keyboard;
  Console console{video, keyboard};

  std::string row(int r) {
    std::string text = testing::row_text(console.frame(), r);
    // On a blank row the search returns npos, and adding 1 wraps it to 0, so the whole text is
    // erased and the result is "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  int column() const { return console.frame().column; }
  void fill_rows(int count) {
    for (int i = 0; i < count; ++i) {
      console.write("line " + std::to_string(i));
      console.line_end();
    }
  }
};

TEST_F(ConsoleTest, StartsWhereTheHostLeftTheCursor) {
  // The start position has to be set before the console is built, which is why this test makes a
  // second console rather than using the fixture's.
  video.start = {25, 7};
  Console other(video, keyboard);
  EXPECT_EQ(other.cursor_row(), 25);
  EXPECT_EQ(other.frame().column, 7);
}

TEST_F(ConsoleTest, FitRuleMovesAShortTextThatWouldNotEndInColumn80) {
  struct Case {
    int start_column;
    int length;
    int expect_row, expect_column;  // where the text's first byte lands
  };
  // A text stays where it is when start + length - 1 is at most 80: 71 + 10 - 1 = 80 stays, 72 +
  // 10 - 1 = 81 moves to the next row. A text of more than 80 bytes could not fit on any row, so
  // moving it would gain nothing.
  const Case cases[] = {
      {71, 10, 1, 71},  // ends exactly in column 80
      {72, 10, 2, 1},   // one column too long: a line end first
      {1, 80, 1, 1},   {2, 80, 2, 1},
      {75, 81, 1, 75},  // longer than a line: never moved, wraps as it goes
      {80, 1, 1, 80},
  };
  for (const Case& c : cases) {
    FakeVideo v;
    Console con(v, keyboard);
    con.place_cursor(1, c.start_column);
    con.write(std::string(static_cast<std::size_t>(c.length), 'x'));
    EXPECT_EQ(con.frame().at(c.expect_row, c.expect_column).ch, 'x')
        << "start " << c.start_column << " length " << c.length;
    // A moved text goes as a whole. The cell where it would have begun must still be blank, which
    // rules out a text split over both rows.
    if (c.expect_row == 2) {
      EXPECT_EQ(con.frame().at(1, c.start_column).ch, ' ');
    }
  }
}

// What a console shows, as a line a reader can check by eye: the cursor (the row the console
// gives, and the column), each row that scrolled off, oldest first, then each row that is not
// blank in the default colour, with its colours when they are not the default ("on 3e", or
// "on 1:07 5:1c" where they change). Trailing blanks are dropped, and a run of one letter
// shows as "b*80".
std::string shown_row(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  std::string out;
  // The loop has no increment of its own; each pass advances by the length of the run it has just
  // handled, which is at least 1.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i]) ++run;
    // Runs of up to three letters stay as they are, so "aaa" is not folded but "aaaa" becomes
    // "a*4". Blanks are never folded, so the column of a later letter can still be counted, as in
    // "[    x]".
    const bool folded = run >= 4 && text[i] != ' ';
    out += folded ? std::string(1, text[i]) + "*" + std::to_string(run) : text.substr(i, run);
    i += run;
  }
  return "[" + out + "]";
}

// Gives "" for a row wholly in attribute 07, which lets the trace leave such a row out when it is
// also blank.
std::string shown_colours(const Frame& frame, int row) {
  std::vector<std::pair<int, std::uint8_t>> changes;  // column, attribute
  for (int column = 1; column <= kColumns; ++column) {
    const std::uint8_t attr = frame.at(row, column).attr;
    // The first column is always recorded because the list is still empty, so the list has at
    // least one entry afterwards, and exactly one means a row of a single colour.
    if (changes.empty() || changes.back().second != attr) changes.emplace_back(column, attr);
  }
  if (changes.size() == 1 && changes[0].second == 0x07) return "";
  // The longest piece written here is six characters, such as " 80:ff", plus the terminating zero.
  char shown[16];
  if (changes.size() == 1) {
    std::snprintf(shown, sizeof shown, " on %02x", changes[0].second);
    return shown;
  }
  std::string out = " on";
  for (const auto& [column, attr] : changes) {
    std::snprintf(shown, sizeof shown, " %d:%02x", column, attr);
    out += shown;
  }
  return out;
}

std::string trace(const Console& console, const FakeVideo& video) {
  const Frame& frame = console.frame();
  std::string out = "cursor " + std::to_string(console.cursor_row()) + "," +
                    std::to_string(frame.column) + (frame.wrap_pending ? " wrap pending" : "");
  // The number of rows after "off" matters as much as their text: "off" alone means no scroll,
  // "off []" one blank row lost, "off [] []" two.
  out += " | off";
  for (const std::string& row : video.scrolled_off) out += " " + shown_row(row);
  out += " |";
  for (int row = 1; row <= kRows; ++row) {
    const std::string text = testing::row_text(frame, row);
    const std::string colours = shown_colours(frame, row);
    // A blank row is still listed when its colour is not the default, since that is how a case
    // sees the colour a scroll cleared row 24 in: "24 [] on 3e".
    if (text.find_first_not_of(' ') == std::string::npos && colours.empty()) continue;
    out += " " + std::to_string(row) + " " + shown_row(text) + colours;
  }
  return out;
}

// One step of a console's work.
struct Step {
  // Place and colour use the two numbers, write uses the text, and the other two kinds use neither
  // and leave the defaults.
  enum class Kind { place, write, line_end, colour, settle } kind;
  int first = 0, second = 0;  // the row and column placed at, or the colours
  std::string text;
};
Step at(int row, int column) { return {Step::Kind::place, row, column}; }
Step text(std::string bytes) { return {Step::Kind::write, 0, 0, std::move(bytes)}; }
Step text(char byte, int count) { return text(std::string(static_cast<std::size_t>(count), byte)); }
Step line_end() { return {Step::Kind::line_end}; }
// This function does not hide the colour constants: a name followed by :: is looked up among
// namespaces and types only, so colour::yellow still works inside a call to colour().
Step colour(int foreground, int background) { return {Step::Kind::colour, foreground, background}; }
Step settle() { return {Step::Kind::settle}; }

// Rows 1 to 24 scroll and row 25 stays put. The case that scrolls twice shows why the pending wrap
// matters: the waiting wrap scrolls first and lifts the b's to row 23, then the line end itself
// scrolls and lifts them to row 22.
TEST(ConsoleLayout, WrapAndScrollRules) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::string expected;
  } cases[] = {
      {"a full line in an upper row wraps at once",
       {at(3, 1), text('a', 80)},
       "cursor 4,1 | off | 3 [a*80]"},
      {"a line end after it leaves an empty row",
       {at(3, 1), text('a', 80), line_end(), text("next")},
       "cursor 5,5 | off | 3 [a*80] 5 [next]"},
      {"a full line on row 24 waits for the next byte before it scrolls",
       {at(24, 1), text('b', 80)},
       "cursor 24,80 wrap pending | off | 24 [b*80]"},
      {"the next byte scrolls, then stands in column 1 of row 24",
       {at(24, 1), text('b', 80), text("c")},
       "cursor 24,2 | off [] | 23 [b*80] 24 [c]"},
      {"a line end after a full line on row 24 scrolls twice",
       {at(24, 1), text('b', 80), line_end()},
       "cursor 24,1 | off [] [] | 22 [b*80]"},
      {"settling the cursor scrolls as the next byte would, and writes nothing",
       {at(24, 1), text('b', 80), settle()},
       "cursor 24,1 | off [] | 23 [b*80]"},
      {"settling a cursor that does not wait changes nothing",
       {at(3, 1), text('a', 80), settle(), at(24, 7), settle()},
       "cursor 24,7 | off | 3 [a*80]"},
      {"placing the cursor ends the wait to wrap",
       {at(24, 1), text('b', 80), at(10, 5), text("x")},
       "cursor 10,6 | off | 10 [    x] 24 [b*80]"},
      {"a long text wraps and scrolls on row 24",
       {at(24, 1), text('z', 100)},
       "cursor 24,21 | off [] | 23 [z*80] 24 [z*20]"},
      {"scrolling keeps row 25 and clears row 24 in the current colour",
       {at(25, 1), text("status line"), at(1, 1), text("top"), at(24, 1), colour(colour::yellow, 3),
        line_end()},
       "cursor 24,1 | off [top] | 24 [] on 3e 25 [status line]"},
      {"a line end from row 25 scrolls the window once",
       {at(25, 1), text("x"), line_end()},
       "cursor 24,1 | off [] | 25 [x]"},
  };
  for (const auto& c : cases) {
    FakeVideo video;
    FakeKeyboard keyboard;
    Console console(video, keyboard);
    for (const Step& step : c.steps) {
      // There is no default branch, so a compiler that warns about unhandled enumerators can point
      // out a new kind of step that is not carried out here.
      switch (step.kind) {
        case Step::Kind::place: console.place_cursor(step.first, step.second); break;
        case Step::Kind::write: console.write(step.text); break;
        case Step::Kind::line_end: console.line_end(); break;
        case Step::Kind::colour: console.set_colour(step.first, step.second); break;
        case Step::Kind::settle: console.settle_cursor(); break;
      }
    }
    EXPECT_EQ(trace(console, video), c.expected) << c.what;
  }
}

// A text longer than a row is written a run of glyphs at a time; byte by byte, each byte is a
// text of its own. Both must leave the same screen, cursor and scrolled-off rows, from every
// kind of place: upper rows, row 24, row 25, the last column, after a wrap left pending.
TEST(ConsoleRuns, ALongTextActsAsItsBytesOneByOne) {
  // Each text is longer than 80 bytes on purpose. A shorter one could be moved to a new row as a
  // whole, while its single bytes would stay, and the two consoles would rightly differ.
  const std::string texts[] = {
      std::string(200, 'a'),
      std::string(79, 'b') + "\t" + std::string(90, 'c') + "\r\n" + std::string(85, 'd'),
      "x\x1c\x1c" + std::string(100, 'e') + "\x1d\x1d\x1e" + std::string(81, 'f') + "\x0b" +
          std::string(160, 'g'),
      std::string(80, 'h') + "\x07" + std::string(80, 'i') + "\x1f" + std::string(30, 'j'),
      std::string(120, 'k') + "\x0c" + std::string(100, 'l'),
  };
  // The starts in column 80 get one more byte before the text, so the one on row 24 begins with a
  // wrap pending.
  const CursorPosition starts[] = {{1, 1},   {12, 37}, {24, 1},  {24, 79},
                                   {24, 80}, {25, 1},  {25, 80}, {23, 80}};
  for (const std::string& text : texts) {
    for (const CursorPosition start : starts) {
      FakeVideo whole_video, bytes_video;
      FakeKeyboard keyboard;
      Console whole(whole_video, keyboard), bytes(bytes_video, keyboard);
      for (Console* console : {&whole, &bytes}) {
        console->place_cursor(24, 80);
        console->write("w");  // a wrap left pending, resolved by what comes next
        console->set_colour(colour::light_green, 1);
        // Placing the cursor drops the wrap left by the "w", so neither console may scroll for it
        // later.
        console->place_cursor(start.row, start.column);
        if (start.column == 80) console->write("p");
      }
      whole.write(text);
      for (char byte : text) bytes.write(std::string(1, byte));
      const std::string where = text.substr(0, 3) + " from " + std::to_string(start.row) + "," +
                                std::to_string(start.column);
      EXPECT_EQ(whole.frame(), bytes.frame()) << where;
      EXPECT_EQ(whole_video.scrolled_off, bytes_video.scrolled_off) << where;
      EXPECT_EQ(whole_video.beeps, bytes_video.beeps) << where;
    }
  }
}

TEST_F(ConsoleTest, ControlBytes) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    int expect_row, expect_column;
  };
  // Tab stops lie eight columns apart, at 1, 9, 17 and so on. From column 80 the next would be 81,
  // past the row, so the cursor goes to column 1 of the next row. Left and right cross row ends,
  // but at 1,1 and 24,80 they stay, as up does on row 1 and down on row 24.
  const Case cases[] = {
      {"tab from 1", 5, 1, "\t", 5, 9},
      {"tab from 8", 5, 8, "\t", 5, 9},
      {"tab from 9", 5, 9, "\t", 5, 17},
      {"tab from 80", 5, 80, "\t", 6, 1},
      {"LF", 5, 10, "\n", 6, 1},
      {"CR", 5, 10, "\r", 6, 1},
      {"home", 5, 10, "\x0B", 1, 1},
      {"right", 5, 10, "\x1C", 5, 11},
      {"right from 80", 5, 80, "\x1C", 6, 1},
      {"right at 24,80", 24, 80, "\x1C", 24, 80},
      {"left", 5, 10, "\x1D", 5, 9},
      {"left from 1", 5, 1, "\x1D", 4, 80},
      {"left at 1,1", 1, 1, "\x1D", 1, 1},
      {"up", 5, 10, "\x1E", 4, 10},
      {"up on row 1", 1, 10, "\x1E", 1, 10},
      {"down", 5, 10, "\x1F", 6, 10},
      {"down on row 24", 24, 10, "\x1F", 24, 10},
      {"beep", 5, 10, "\x07", 5, 10},
  };
  for (const Case& c : cases) {
    FakeVideo v;
    Console con(v, keyboard);
    con.place_cursor(c.row, c.column);
    con.write(c.text);
    EXPECT_EQ(con.frame().row, c.expect_row) << c.name;
    EXPECT_EQ(con.frame().column, c.expect_column) << c.name;
    // The whole screen is searched, not just the cursor's row, so a control byte drawn as a glyph
    // anywhere fails the case. The blanks a tab writes do not count.
    EXPECT_EQ(testing::screen_text(con.frame()).find_first_not_of("\n"), std::string::npos)
        << c.name << ": nothing placed";
  }
}

TEST_F(ConsoleTest, BeepSoundsAndTabWritesBlanksInTheCurrentColour) {
  console.write("\x07");
  EXPECT_EQ(video.beeps, 1);
  console.set_colour(colour::light_red, 1);
  console.write("ab\tc");
  EXPECT_EQ(row(1), "ab      c");
  // Column 5 lies among the blanks the tab wrote in columns 3 to 8. Background 1 goes in the high
  // digit and light red, 12, in the low one, giving 1C.
  EXPECT_EQ(console.frame().at(1, 5).attr, 0x1C);
}

// Unlike a scroll, a form feed takes row 25 with it. Column 80 is checked because "status" never
// reached it, so the new colour there shows that the clear covers the full row.
TEST_F(ConsoleTest, FormFeedClearsAllRowsInTheCurrentColour) {
  console.place_cursor(25, 1);
  console.write("status");
  console.set_colour(colour::yellow, 1);
  console.write("\x0C");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(console.frame().at(25, 80).attr, 0x1E);
  EXPECT_EQ(console.frame().row, 1);
  EXPECT_EQ(console.frame().column, 1);
}

TEST_F(ConsoleTest, OtherControlBytesAreShownAsGlyphs) {
  // The bytes are listed one by one because the first is zero, which would end a string literal at
  // once and leave nothing to write.
  const std::string bytes = {'\x00', '\x01', '\x06', '\x08', '\x0E', '\x1A', '\x1B', '\x7F'};
  console.write(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(console.frame().at(1, static_cast<int>(i) + 1).ch,
              static_cast<std::uint8_t>(bytes[i]));
  }
  EXPECT_EQ(column(), 9);
}

// Text from the log is shown, never obeyed: every byte one glyph cell, laid out (a new row for a
// text that does not fit, wrap, scroll) exactly as a text of letters of the same length would be.
TEST(ConsoleGlyphs, EveryByteTakesOneCellAndTheLayoutOfAnyText) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  const std::string controls = "\x07\x09\x0A\x0B\x0C\x0D\x1C\x1D\x1E\x1F";
  // The lengths are chosen around the fit rule. From 24,71 the 10 control bytes end exactly in
  // column 80 and stay, while the 13-byte text would reach 83 and moves. The 256 and 85 byte texts
  // are too long to move and wrap instead.
  const std::string texts[] = {every_byte, controls, std::string(75, '\x0C') + controls,
                               controls + std::string(3, '\x0D')};
  const CursorPosition starts[] = {{1, 1}, {5, 75}, {24, 1}, {24, 71}, {24, 80}};
  for (const std::string& text : texts) {
    for (const CursorPosition start : starts) {
      FakeVideo glyph_video, letter_video;
      FakeKeyboard keyboard;
      Console glyphs(glyph_video, keyboard), letters(letter_video, keyboard);
      for (Console* console : {&glyphs, &letters}) {
        console->place_cursor(25, 1);
        // The banner holds no 'x', so the comparison below cannot mistake it for part of the text,
        // and it shows that scrolling leaves row 25 alone.
        console->write("banner");
        console->place_cursor(start.row, start.column);
      }
      glyphs.write_glyphs(text);
      // Letters have no control meaning, so this console gives the layout that the glyphs must
      // match.
      letters.write(std::string(text.size(), 'x'));
      const std::string where = std::to_string(text.size()) + " bytes from " +
                                std::to_string(start.row) + "," + std::to_string(start.column);
      EXPECT_EQ(glyphs.frame().row, letters.frame().row) << where;
      EXPECT_EQ(glyphs.frame().column, letters.frame().column) << where;
      EXPECT_EQ(glyphs.frame().wrap_pending, letters.frame().wrap_pending) << where;
      EXPECT_EQ(glyph_video.scrolled_off.size(), letter_video.scrolled_off.size()) << where;
      // The texts contain byte 07, which would sound a beep if it were obeyed.
      EXPECT_EQ(glyph_video.beeps, 0) << where;
      // Where the letters stand, the bytes do, in their order; every other cell is alike.
      std::string shown;
      for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
          const Cell& cell = glyphs.frame().at(row, column);
          if (letters.frame().at(row, column).ch == 'x') {
            shown += static_cast<char>(cell.ch);
          } else {
            EXPECT_EQ(cell, letters.frame().at(row, column))
                << where << " " << row << "," << column;
          }
        }
      }
      EXPECT_TRUE(text.ends_with(shown)) << where;  // the start may have scrolled away
      EXPECT_EQ(testing::row_text(glyphs.frame(), 25).substr(0, 6), "banner") << where;
    }
  }
}

TEST_F(ConsoleTest, ColourNumbersFoldBlinkAndBackground) {
  struct Case {
    int foreground, background;
    std::uint8_t attribute;
  };
  // A foreground of 16 or more sets the top bit and keeps its low four bits: 26 is 16 + 10, giving
  // 8A. The background is taken modulo 8 and goes in the bits between: 9 becomes 1, so 10 on 9
  // gives 1A.
  const Case cases[] = {
      {7, 0, 0x07}, {15, 0, 0x0F}, {26, 0, 0x8A}, {10, 9, 0x1A}, {31, 15, 0xFF}, {16, 8, 0x80},
  };
  for (const Case& c : cases) {
    console.set_colour(c.foreground, c.background);
    EXPECT_EQ(console.attribute(), c.attribute) << c.foreground << "," << c.background;
  }
}

// Each call goes just past one limit: foreground 0 to 31, background 0 to 15, row 1 to 25, column
// 1 to 80. The last call is on the limit and yields 0, meaning no failure.
TEST_F(ConsoleTest, OutOfRangeColoursAndPlacesAreError5) {
  const auto number = testing::failure_number;
  EXPECT_EQ(number([&] { console.set_colour(32, 0); }), 5);
  EXPECT_EQ(number([&] { console.set_colour(-1, 0); }), 5);
  EXPECT_EQ(number([&] { console.set_colour(7, 16); }), 5);
  EXPECT_EQ(number([&] { console.place_cursor(0, 1); }), 5);
  EXPECT_EQ(number([&] { console.place_cursor(26, 1); }), 5);
  EXPECT_EQ(number([&] { console.place_cursor(1, 81); }), 5);
  EXPECT_EQ(number([&] { console.place_cursor(25, 80); }), 0);
}

TEST_F(ConsoleTest, KeyWaitTakesOneKeyOrReturnsAtOnceWithoutAKeyboard) {
  keyboard.is_present = false;
  console.wait_for_key();
  EXPECT_LE(keyboard.polls, 1);

  keyboard.is_present = true;
  // The wait without a keyboard may already have polled once, so the count is reset before the
  // exact check below.
  keyboard.polls = 0;
  keyboard.on_poll = [&] {
    // Keys arrive only on the third poll, so the wait has to keep polling. The first is a two-byte
    // key beginning with zero, hence the explicit length; it must be taken whole, leaving "x" for
    // the next reader.
    if (keyboard.polls == 3) keyboard.keys = {std::string("\0\x3B", 2), "x"};
  };
  console.wait_for_key();
  EXPECT_EQ(keyboard.polls, 3);
  // This check ends the test on failure because front() on an empty queue is undefined.
  ASSERT_EQ(keyboard.keys.size(), 1u);
  EXPECT_EQ(keyboard.keys.front(), "x");
  EXPECT_GE(video.flushes, 1) << "the screen is drawn before the wait";
}

}  // namespace
}  // namespace bw
