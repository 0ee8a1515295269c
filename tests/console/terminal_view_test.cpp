#include "console/terminal_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/host_text.h"
#include "console/console.h"
#include "console/terminal_video.h"
#include "support/fake_host.h"
#include "support/process.h"
#include "support/tiny_terminal.h"

namespace bw {
namespace {

using testing::TinyTerminal;

using testing::kBackgroundSgr;
using testing::kForegroundSgr;

// The low four attribute bits pick one of 16 foregrounds, bits 4 to 6 one of 8 backgrounds, and
// bit 7 is a flag of its own. So 0x9F gives foreground index 15, background index 1 and the flag
// set.
TinyTerminal::Place expected_place(const Cell& cell) {
  return {std::string(cp437_glyph(cell.ch)), kForegroundSgr[cell.attr & 0x0F],
          kBackgroundSgr[(cell.attr >> 4) & 7], (cell.attr & 0x80) != 0};
}

// Every cell of the model's rows on the terminal, as the layout places them.
void expect_shows(const TinyTerminal& terminal, const Frame& model, const TerminalLayout& layout) {
  for (int row = 1; row <= kRows; ++row) {
    if (!layout.visible(row)) continue;
    for (int column = 1; column <= layout.visible_columns(); ++column) {
      // A failed ASSERT returns from this helper only, at the first cell that differs. The calling
      // test runs on.
      ASSERT_EQ(terminal.at(layout.terminal_row(row), column),
                expected_place(model.at(row, column)))
          << "model row " << row << " column " << column;
    }
  }
}

// Who draws the changes that come within the interval: the test's own thread, as where no
// drawing thread can be had, or a drawing thread.
enum class Drawing { program_thread, own_thread };

// The console on the tiny terminal, drawn in the test's own thread by default, with a clock the
// test moves.
struct ViewFixture : TerminalOutput, DrawingThread {
  explicit ViewFixture(TerminalLayout layout = {}, int rows = kRows, int columns = kColumns,
                       Drawing who_draws = Drawing::program_thread)
      : drawing(who_draws),
        terminal(rows, columns),
        video(layout, {1, 1}, *this, *this),
        console(video, keyboard) {
    terminal.feed(terminal_setup(layout, 1, 1));
  }
  void write(std::string_view bytes) override {
    if (writes == fail_at_write.load()) {
      fail_at_write = -1;
      throw std::bad_alloc();
    }
    sent += bytes;
    terminal.feed(bytes);
    writes.fetch_add(1, std::memory_order_release);  // after the bytes: a waiting test sees them
  }
  std::int64_t now_ms() override { return clock; }
  void end_take_over() override { ++finishes; }
  std::thread start(std::function<void()> draw) override {
    if (drawing == Drawing::program_thread)
      throw std::system_error(EAGAIN, std::generic_category());
    return std::thread(std::move(draw));
  }
  void wait(int timeout_ms) override {
    std::unique_lock lock(wake_mutex);
    const auto woken_up = [&] { return std::exchange(woken, false); };
    if (timeout_ms < 0) {
      wake_up.wait(lock, woken_up);
    } else {
      wake_up.wait_for(lock, std::chrono::milliseconds(timeout_ms), woken_up);
    }
  }
  void wake() override {
    {
      std::lock_guard lock(wake_mutex);
      woken = true;
    }
    wake_up.notify_one();
  }
  unsigned take_events() override { return events.exchange(0); }
  bool size(int& rows, int& columns) override {
    rows = size_rows;
    columns = size_columns;
    return true;
  }
  bool in_foreground() override { return foreground; }
  void release_modes() override { modes_ours = false; }
  void take_modes() override { modes_ours = true; }
  void stop_job() override {
    ++stops;
    if (on_stop) on_stop();
  }
  void stop_in_background() override {
    ++background_stops;
    if (on_background_stop) on_background_stop();
  }

  Drawing drawing;
  // All members that the output functions use stand before video, so they are constructed before
  // it and destroyed after it.
  std::mutex wake_mutex;
  std::condition_variable wake_up;
  bool woken = false;
  // The terminal as job control and resizing leave it.
  std::atomic<unsigned> events = 0;
  int size_rows = kRows, size_columns = kColumns;
  bool foreground = true;
  std::atomic<bool> modes_ours = true;
  std::atomic<int> fail_at_write = -1;  // the write with this count throws, as no memory would
  std::atomic<int> stops = 0;
  int background_stops = 0;
  std::function<void()> on_stop, on_background_stop;

  TinyTerminal terminal;
  std::int64_t clock = 1000;
  std::atomic<int> writes = 0;
  int finishes = 0;
  std::string sent;
  TerminalVideo video;
  testing::FakeKeyboard keyboard;
  Console console;
};

TEST(TerminalView, ShowsEveryAttributeInTheStandardColours) {
  Frame model;
  for (int value = 0; value < 256; ++value) {
    model.at(1 + value / kColumns, 1 + value % kColumns) = {'x', static_cast<std::uint8_t>(value)};
  }
  ShownScreen shown;
  TinyTerminal terminal;
  terminal.feed(terminal_update(shown, model, 0, TerminalLayout{}));
  expect_shows(terminal, model, TerminalLayout{});
}

TEST(TerminalView, ShowsEveryByteAsItsGlyphAndNeverAsAControl) {
  Frame model;
  for (int value = 0; value < 256; ++value) {
    model.at(1 + value / kColumns, 1 + value % kColumns) = {static_cast<std::uint8_t>(value), 0x07};
  }
  ShownScreen shown;
  const std::string bytes = terminal_update(shown, model, 0, TerminalLayout{});
  TinyTerminal terminal;
  terminal.feed(bytes);  // fails on any raw control byte
  expect_shows(terminal, model, TerminalLayout{});
}

TEST(TerminalView, EscapeSequenceInACallersNameStaysText) {
  ViewFixture fixture;
  fixture.console.write("Name: \x1b[2J\x1b[31mX\x1b]0;title\x07");
  fixture.video.flush(fixture.console.frame());
  // The escape byte shows as a left arrow, so what follows it is plain text. The 0x07 rings the
  // bell once and takes no cell: blanks come directly after "title".
  EXPECT_TRUE(fixture.terminal.text(1).starts_with("Name: \u2190[2J\u2190[31mX\u2190]0;title  "))
      << fixture.terminal.text(1);
  EXPECT_EQ(fixture.terminal.bells, 1);
  expect_shows(fixture.terminal, fixture.console.frame(), TerminalLayout{});
}

TEST(TerminalView, ScrollsTheWindowAndKeepsRow25) {
  ViewFixture fixture;
  Console& console = fixture.console;
  EXPECT_EQ(fixture.terminal.top(), 1);
  EXPECT_EQ(fixture.terminal.bottom(), 24);
  console.set_colour(12, 0);
  console.place_cursor(25, 1);
  console.write("status line");
  console.place_cursor(1, 1);
  console.set_colour(7, 1);
  for (int line = 1; line <= 30; ++line) {
    console.write("Line " + std::to_string(line));
    console.line_end();
    fixture.clock += 10;  // a draw every third line, each after a few scrolls
  }
  console.write(std::string(80, '#'));  // row 24 full: waits to wrap
  fixture.video.flush(console.frame());
  expect_shows(fixture.terminal, console.frame(), TerminalLayout{});
  EXPECT_EQ(fixture.terminal.text(25).substr(0, 11), "status line");
  EXPECT_GT(fixture.terminal.line_feeds, 0) << "scrolls were drawn as rows only";
  // The wrap is still owed: the cursor stays in the last column until another character comes.
  // Wrapping early would scroll the window by a row.
  EXPECT_EQ(fixture.terminal.row, 24);
  EXPECT_EQ(fixture.terminal.column, 80);
}

// Between two draws row 24 is overwritten and scrolled up: the terminal scrolls what it last
// drew, so row 23 and the new row 24 must be drawn from the model, though each holds what the
// terminal showed in the other row before.
TEST(TerminalView, AfterAScrollTheRowsThatMovedAreDrawnAsTheyChanged) {
  ViewFixture fixture;
  Console& console = fixture.console;
  console.place_cursor(23, 1);
  console.write("AAAA");
  console.place_cursor(24, 1);
  console.write("BBBB");
  fixture.video.flush(console.frame());
  console.place_cursor(24, 1);
  console.write("AAAA");
  console.line_end();
  console.write("BBBB");
  fixture.video.flush(console.frame());
  expect_shows(fixture.terminal, console.frame(), TerminalLayout{});
  EXPECT_EQ(fixture.terminal.text(22).substr(0, 4), "AAAA");
  EXPECT_EQ(fixture.terminal.text(23).substr(0, 4), "AAAA");
  EXPECT_EQ(fixture.terminal.text(24).substr(0, 4), "BBBB");
}

TEST(TerminalView, DrawsOnlyWhatChanged) {
  ViewFixture fixture;
  fixture.console.write("some text");
  fixture.video.flush(fixture.console.frame());
  const std::size_t before = fixture.sent.size();
  const int writes = fixture.writes;
  fixture.video.flush(fixture.console.frame());
  EXPECT_EQ(fixture.writes, writes) << "an unchanged frame sent bytes";
  fixture.console.place_cursor(1, 6);
  fixture.console.write("T");
  fixture.video.flush(fixture.console.frame());
  const std::string last = fixture.sent.substr(before);
  EXPECT_LT(last.size(), 40u) << last;
  EXPECT_EQ(fixture.terminal.text(1).substr(0, 9), "some Text");
}

TEST(TerminalVideo, CoalescesChangesWithinTheInterval) {
  ViewFixture fixture;
  // The clock stands still during the loop, so no change after the first falls due, though the
  // model takes in each one.
  for (int count = 0; count < 5000; ++count) {
    fixture.console.place_cursor(24, 1);
    fixture.console.write("Counted " + std::to_string(count));
  }
  EXPECT_EQ(fixture.writes, 1) << "only the first change draws at once";
  // The interval is over, so the next change draws and brings the held-back text with it. The
  // change after that waits again, since the clock has not moved since.
  fixture.clock += TerminalVideo::kDrawInterval;
  fixture.console.write(" more");
  EXPECT_EQ(fixture.writes, 2);
  EXPECT_EQ(fixture.terminal.text(24).substr(0, 18), "Counted 4999 more ");
  fixture.console.write("!");
  EXPECT_EQ(fixture.writes, 2);
  fixture.keyboard.keys.push_back("\r");
  fixture.console.wait_for_key();  // draws before waiting, whatever the clock says
  EXPECT_EQ(fixture.writes, 3);
  EXPECT_EQ(fixture.terminal.text(24).substr(0, 19), "Counted 4999 more! ");
}

TEST(TerminalVideo, DrawsALateChangeFromItsOwnThread) {
  ViewFixture fixture({}, kRows, kColumns, Drawing::own_thread);
  constexpr int kChanges = 5000;
  for (int count = 0; count < kChanges; ++count) {
    fixture.console.place_cursor(24, 1);
    fixture.console.write("Counted " + std::to_string(count));
  }
  // A draw runs under the lock a change takes: every draw counted now began before the last
  // change, so the next one is the first that can show it.
  const int drawn_before = fixture.writes.load(std::memory_order_acquire);
  // The program writes nothing more (a slow printer, say): the screen must still catch up.
  ASSERT_TRUE(testing::wait_until(
      [&] { return fixture.writes.load(std::memory_order_acquire) > drawn_before; }, 10000))
      << "the last change never drawn";
  EXPECT_EQ(fixture.terminal.text(24).substr(0, 13), "Counted 4999 ");
  EXPECT_LT(fixture.writes.load(), kChanges / 10) << "changes were not coalesced";
  fixture.console.finish();
  EXPECT_EQ(fixture.finishes, 1);
}

// Changes that come one by one, each after the drawing thread went idle, are still drawn at
// most about once per interval: a woken thread waits the interval out before it draws.
TEST(TerminalVideo, ChangesThatComeSlowlyAreDrawnOncePerInterval) {
  ViewFixture fixture({}, kRows, kColumns, Drawing::own_thread);
  const auto start = std::chrono::steady_clock::now();
  for (int count = 0; count < 1000; ++count) {
    fixture.console.place_cursor(24, 1);
    fixture.console.write("Counted " + std::to_string(count));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  const int draws = fixture.writes.load(std::memory_order_acquire);
  fixture.console.finish();
  // Twice the draws the intervals allow, and a few: a margin for a loaded machine.
  EXPECT_LE(draws, 2 * elapsed / TerminalVideo::kDrawInterval + 5)
      << draws << " draws in " << elapsed << " ms";
}

TEST(TerminalVideo, GivesTheTerminalBackWhileTheJobIsStoppedAndDrawsItWholeAgain) {
  ViewFixture fixture;
  Console& console = fixture.console;
  console.set_colour(14, 0);
  console.write("banner");
  console.line_end();
  console.write("Press any key to continue...");
  fixture.video.flush(console.frame());
  // Runs inside the flush below, after the terminal was given back and before it is taken again.
  // The model's cursor stood on row 2, so ending that line leaves the terminal's cursor at row 3,
  // column 1.
  fixture.on_stop = [&] {
    // As found, the model's line ended; the shell then writes what it will.
    EXPECT_FALSE(fixture.modes_ours);
    EXPECT_TRUE(fixture.terminal.wrap_on);
    EXPECT_EQ(fixture.terminal.top(), 1);
    EXPECT_EQ(fixture.terminal.bottom(), 25);
    EXPECT_EQ(fixture.terminal.row, 3);
    EXPECT_EQ(fixture.terminal.column, 1);
    // This text lands on rows that are blank in the model. The model itself has not changed, so
    // drawing only its changes would leave the shell's text standing.
    fixture.terminal.feed("\x1b[0m[1]+ Stopped\n$ fg\n");
  };
  fixture.events = terminal_event::stop;
  fixture.video.flush(console.frame());  // as at a turn of the key wait
  EXPECT_EQ(fixture.stops, 1);
  EXPECT_TRUE(fixture.modes_ours);
  EXPECT_FALSE(fixture.terminal.wrap_on);
  EXPECT_EQ(fixture.terminal.bottom(), 24);
  expect_shows(fixture.terminal, console.frame(), TerminalLayout{});
  EXPECT_EQ(fixture.terminal.row, 2);
  EXPECT_EQ(fixture.terminal.column, 29);
}

TEST(TerminalVideo, AJobContinuedInTheBackgroundLeavesTheTerminalAlone) {
  struct Case {
    const char* name;
    bool brought_to_the_foreground;  // while stopped again in the background
  };
  // In both cases the first stop ends with the job in the background, so it has to stop a second
  // time before it touches the terminal. The cases differ in whether it is in the foreground when
  // that second stop returns.
  for (const Case c : {Case{"fg at once", true}, Case{"left in the background", false}}) {
    SCOPED_TRACE(c.name);
    ViewFixture fixture;
    Console& console = fixture.console;
    console.write("before the stop");
    fixture.video.flush(console.frame());
    fixture.on_stop = [&] { fixture.foreground = false; };  // bg
    fixture.on_background_stop = [&] { fixture.foreground = c.brought_to_the_foreground; };
    fixture.events = terminal_event::stop;
    fixture.video.flush(console.frame());
    EXPECT_EQ(fixture.background_stops, 1);
    console.write(" and after");
    const int writes = fixture.writes;
    fixture.video.flush(console.frame());
    if (!c.brought_to_the_foreground) {
      EXPECT_EQ(fixture.writes, writes) << "drew on a terminal given back";
      EXPECT_FALSE(fixture.modes_ours);
      fixture.foreground = true;  // fg at last
      fixture.events = terminal_event::continued;
      fixture.video.flush(console.frame());
    }
    EXPECT_TRUE(fixture.modes_ours);
    expect_shows(fixture.terminal, console.frame(), TerminalLayout{});
  }
}

TEST(TerminalVideo, DrawsTheModelAgainFittedToANewSize) {
  ViewFixture fixture;
  Console& console = fixture.console;
  console.set_colour(12, 0);
  console.place_cursor(25, 1);
  console.write("row 25");
  console.place_cursor(1, 1);
  console.set_colour(7, 0);
  for (int row = 1; row <= 30; ++row) {
    console.write("Row " + std::to_string(row) + " " + std::string(70, '-'));
    console.line_end();
  }
  fixture.video.flush(console.frame());
  const struct {
    int rows, columns;
    int top;  // terminal row of model row 1
  } sizes[] = {{20, 60, -4}, {30, 100, 1}, {25, 80, 1}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    // What the terminal shows at its new size is its own doing: left-overs of the old frame.
    fixture.terminal = TinyTerminal(size.rows, size.columns);
    for (const int row : {1, size.rows}) {
      fixture.terminal.feed("\x1b[" + std::to_string(row) + ";" + std::to_string(size.columns - 8) +
                            "Hleft over");
    }
    fixture.size_rows = size.rows;
    fixture.size_columns = size.columns;
    fixture.events = terminal_event::resized;
    console.write("x");
    fixture.video.flush(console.frame());
    const TerminalLayout layout = TerminalLayout::fit(size.rows, size.columns, 1);
    EXPECT_EQ(layout.top, size.top);
    expect_shows(fixture.terminal, console.frame(), layout);
    EXPECT_EQ(fixture.terminal.text(layout.terminal_row(kRows)).substr(0, 7), "row 25 ");
    for (int row = kRows + 1; row <= size.rows; ++row) {
      EXPECT_EQ(fixture.terminal.text(row),
                std::string(static_cast<std::size_t>(size.columns), ' '))
          << row;
    }
    for (int column = kColumns + 1; column <= size.columns; ++column) {
      EXPECT_EQ(fixture.terminal.at(1, column).glyph, " ") << column;
    }
    EXPECT_EQ(fixture.terminal.bottom(), std::min(size.rows, kRows) - 1) << "the window's rows";
  }
}

TEST(TerminalVideo, TheDrawingThreadStopsTheJobWithoutTheProgram) {
  ViewFixture fixture({}, kRows, kColumns, Drawing::own_thread);
  fixture.console.write("working");
  fixture.events = terminal_event::stop;
  fixture.wake();  // as the signal's handler does
  EXPECT_TRUE(testing::wait_until([&] { return fixture.stops != 0; }, 5000));
  EXPECT_EQ(fixture.stops, 1);
  fixture.console.finish();
  EXPECT_TRUE(fixture.terminal.wrap_on);
}

// After a draw that failed: no lock is left held (the next change would hang on it) and the
// frame is drawn whole.
void expect_drawn_whole_after_the_failure(ViewFixture& fixture) {
  fixture.console.write(" second");
  fixture.console.finish();
  // The whole frame is compared, so the text of the failed draw counts too. Had its cells been
  // taken as shown although no byte arrived, they would be missing here.
  expect_shows(fixture.terminal, fixture.console.frame(), TerminalLayout{});
}

TEST(TerminalVideo, ADrawThatFailsInTheProgramThreadHoldsNoLockAndIsDrawnWholeLater) {
  ViewFixture fixture;
  fixture.fail_at_write = 0;
  EXPECT_THROW(fixture.console.write("first"), std::bad_alloc);  // the first draw, in this thread
  expect_drawn_whole_after_the_failure(fixture);
}

TEST(TerminalVideo, ALateDrawThatFailsInItsOwnThreadHoldsNoLockAndIsDrawnWholeLater) {
  ViewFixture fixture({}, kRows, kColumns, Drawing::own_thread);
  fixture.console.write("first");
  fixture.fail_at_write = 1;  // the drawing thread's first late draw
  fixture.console.write(" late");
  ASSERT_TRUE(testing::wait_until([&] { return fixture.fail_at_write == -1; }, 5000))
      << "the late draw never came";
  expect_drawn_whole_after_the_failure(fixture);
}

TEST(TerminalView, FinishDrawsAndGivesTheTerminalBack) {
  ViewFixture fixture;
  fixture.console.set_colour(14, 0);
  fixture.console.write("Farewell");  // within the interval of the first draw
  fixture.console.finish();
  EXPECT_EQ(fixture.finishes, 1);
  EXPECT_EQ(fixture.terminal.text(1).substr(0, 9), "Farewell ");
  EXPECT_EQ(fixture.terminal.top(), 1);
  EXPECT_EQ(fixture.terminal.bottom(), 25);
  EXPECT_TRUE(fixture.terminal.wrap_on);
  // The model's cursor stood after "Farewell": the line is ended, for the shell's prompt.
  EXPECT_EQ(fixture.terminal.row, 2);
  EXPECT_EQ(fixture.terminal.column, 1);
  fixture.terminal.feed("x");
  EXPECT_EQ(fixture.terminal.at(2, 1).foreground, 39) << "attributes not reset";
  // The console still takes calls after its end, but neither this write nor the second finish may
  // reach the terminal or call finished() again.
  fixture.console.write("after the end");
  fixture.console.finish();
  EXPECT_EQ(fixture.finishes, 1);
  EXPECT_EQ(fixture.terminal.text(2).substr(0, 2), "x ") << "drew after the end";
}

TEST(TerminalView, LeavesTheTerminalWaitingToWrapWhenTheModelDoes) {
  ViewFixture fixture;
  fixture.console.place_cursor(24, 1);
  // The row is full and the wrap still owed. The prompt fed below has to land on row 25; a line
  // end beyond that wrap would scroll this row up to 23.
  fixture.console.write(std::string(80, '='));
  fixture.console.finish();
  fixture.terminal.feed("$ ");
  EXPECT_EQ(fixture.terminal.text(24), std::string(80, '='));
  EXPECT_EQ(fixture.terminal.text(25).substr(0, 3), "$  ");
}

TEST(TerminalView, EmergencyRestoreKeepsTheCursor) {
  ViewFixture fixture;
  fixture.console.place_cursor(10, 20);
  fixture.video.flush(fixture.console.frame());
  // The sequence is a constant, so it cannot name the cursor's position. Resetting the scroll
  // region sends a terminal's cursor home, so the sequence has to preserve the position for row
  // 10, column 20 to survive.
  fixture.terminal.feed(kTerminalEmergencyRestore);
  EXPECT_EQ(fixture.terminal.row, 10);
  EXPECT_EQ(fixture.terminal.column, 20);
  EXPECT_EQ(fixture.terminal.bottom(), 25);
  EXPECT_TRUE(fixture.terminal.wrap_on);
}

TEST(TerminalLayout, PutsTheModelWhereItFitsAndHoldsTheCursor) {
  struct Case {
    int rows, columns, cursor_row, top;
  };
  // The top is the cursor's row, but at most rows - 25 + 1, so that the model's last row stays on
  // the screen. On 50 rows that limit is 26: cursor row 10 gives 10, cursor row 40 gives 26. On 10
  // rows it is -14, which hides the model's upper rows. A size of 0 by 0 gives 1, even with the
  // cursor on row 7.
  const Case cases[] = {
      {25, 80, 1, 1},   {25, 80, 25, 1}, {50, 80, 10, 10}, {50, 80, 40, 26},
      {50, 80, 26, 26}, {24, 80, 5, 0},  {10, 40, 3, -14}, {0, 0, 7, 1},
  };
  for (const Case& c : cases) {
    const TerminalLayout layout = TerminalLayout::fit(c.rows, c.columns, c.cursor_row);
    EXPECT_EQ(layout.top, c.top) << c.rows << "x" << c.columns << " cursor row " << c.cursor_row;
  }
  const TerminalLayout tall = TerminalLayout::fit(50, 120, 40);
  // The top is 26 here, so terminal row 40 is model row 40 - 26 + 1 = 15. Column 100 lies right of
  // the model and is held to column 80.
  EXPECT_EQ(tall.model_position(40, 7).row, 15);
  EXPECT_EQ(tall.model_position(40, 100).column, 80);
}

TEST(TerminalLayout, DrawsOnATallTerminalBelowWhatWasThere) {
  // The top is 10, so the model takes terminal rows 10 to 34. The scroll region ends at 33,
  // leaving out model row 25.
  const TerminalLayout layout = TerminalLayout::fit(50, 100, 10);
  TinyTerminal terminal(50, 100);
  terminal.at(9, 1).glyph = "p";  // the prompt above the cursor
  terminal.row = 10;
  terminal.feed(terminal_setup(layout, 10, 1));
  EXPECT_EQ(terminal.top(), 10);
  EXPECT_EQ(terminal.bottom(), 33);
  Frame model;
  for (auto& cell : model.cells) cell = {'m', 0x1F};
  ShownScreen shown;
  terminal.feed(terminal_update(shown, model, 0, layout));
  expect_shows(terminal, model, layout);
  EXPECT_EQ(terminal.at(9, 1).glyph, "p");
  EXPECT_EQ(terminal.at(35, 1).glyph, " ");
  EXPECT_EQ(terminal.at(10, 81).glyph, " ") << "wrote beyond column 80";
}

TEST(TerminalLayout, ScrollsTheTextAboveTheCursorAwayRatherThanPaintOverIt) {
  // The model needs all 25 rows, so nothing can stay above it. One line feed for each row down to
  // the cursor's, four here, moves the old text out.
  const TerminalLayout layout = TerminalLayout::fit(25, 80, 4);
  TinyTerminal terminal;
  for (int row = 1; row <= 4; ++row) terminal.at(row, 1).glyph = std::to_string(row);
  terminal.row = 4, terminal.column = 3;  // after a prompt on row 4
  terminal.feed(terminal_setup(layout, 4, 3));
  EXPECT_EQ(terminal.line_feeds, 4);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(terminal.at(row, 1).glyph, " ") << row;
}

TEST(TerminalLayout, StaysOnASmallTerminal) {
  // Any write outside the screen fails inside the tiny terminal.
  const TerminalLayout layout = TerminalLayout::fit(10, 40, 10);
  ViewFixture fixture(layout, 10, 40);
  for (int line = 1; line <= 40; ++line) {
    fixture.console.write("A line that is longer than forty columns, number " +
                          std::to_string(line));
    fixture.console.line_end();
    fixture.clock += 10;
  }
  fixture.console.place_cursor(25, 1);
  fixture.console.write("bottom");
  fixture.video.flush(fixture.console.frame());
  expect_shows(fixture.terminal, fixture.console.frame(), layout);
  EXPECT_EQ(fixture.terminal.text(10).substr(0, 7), "bottom ");
  // At the end the line after "bottom" is ended: the whole terminal scrolls for it.
  fixture.console.finish();
  EXPECT_EQ(fixture.terminal.text(9).substr(0, 7), "bottom ");
  EXPECT_EQ(fixture.terminal.text(10), std::string(40, ' '));
  EXPECT_EQ(fixture.terminal.row, 10);
  EXPECT_EQ(fixture.terminal.column, 1);
}

}  // namespace
}  // namespace bw
