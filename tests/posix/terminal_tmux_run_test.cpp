// The console device on a real terminal (a private tmux server, 80x25) and without one (under
// setsid): the scripted session of console_script.h runs in the driver program, which saves
// the model at each key wait; the pane must show that model cell for cell, in its colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/host_text.h"
#include "console/console.h"
#include "console/terminal_keyboard.h"
#include "console/transcript_view.h"
#include "posix/console_script.h"
#include "process.h"
#include "tiny_terminal.h"
#include "tmux.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;
using bw::testing::SavedFrame;

// Runs the command through the shell and gathers its standard output until the pipe ends. When
// popen fails, the result is empty and *status keeps the caller's value. Otherwise *status gets
// the raw wait status from pclose, in which 0 means that the command exited with 0.
std::string run(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  // The pipe is drained before pclose: a command with more output than the pipe holds would
  // otherwise block while pclose waits for it to end.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int result = pclose(pipe);
  if (status) *status = result;
  return output;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a caller
// that must tell them apart has to check for the file first.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls the test about every 40 ms until it holds or the time is up. The test runs at least once,
// and the deadline is looked at after a failed try, so one more try may start just after it. The
// steady clock keeps a change of the system time out of the wait.
template <typename Test>
bool eventually(Test test, int milliseconds = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!test()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return true;
}

// One cell of the pane as capture-pane -e tells it; colours as SGR numbers, 39/49 default.
struct PaneCell {
  std::string glyph = " ";
  int foreground = 39;
  int background = 49;
  bool blink = false;
};

using Pane = std::vector<std::vector<PaneCell>>;

// Walks each captured line byte by byte. A colour sequence changes the pen and adds no cell, while
// any other character becomes a cell with a copy of the pen. So ESC [34;41m followed by b gives
// one cell: glyph b, foreground 34, background 41.
Pane parse_capture(const std::string& capture) {
  Pane pane;
  PaneCell pen;  // capture-pane sends attribute changes only, across lines too
  std::istringstream lines(capture);
  for (std::string line; std::getline(lines, line);) {
    std::vector<PaneCell> row;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        // The numbers lie between the bracket and the m. With ESC [34m at i = 0, the m is at 4 and
        // the substring starts at 2 with length 4 - 0 - 2 = 2, which is "34".
        const std::size_t end = line.find('m', i);
        std::istringstream values(line.substr(i + 2, end - i - 2));
        for (std::string value; std::getline(values, value, ';');) {
          // An empty number counts as 0, as in ;31, where a reset comes before the red. The
          // numbers apply from left to right, so 0;34 clears the pen first and then sets blue.
          const int n = value.empty() ? 0 : std::stoi(value);
          if (n == 0) pen = PaneCell{};
          if (n == 5) pen.blink = true;
          if (n == 25) pen.blink = false;
          if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 39) pen.foreground = n;
          if ((n >= 40 && n <= 47) || n == 49) pen.background = n;
        }
        i = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(line[i]);
      // The lead byte of a UTF-8 character tells its length, which keeps a multi-byte glyph in one
      // cell. The left arrow starts with 0xE2, below 0xF0, so three bytes are taken.
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      PaneCell cell = pen;
      cell.glyph = line.substr(i, length);
      row.push_back(cell);
      i += length;
    }
    pane.push_back(row);
  }
  return pane;
}

// The cell at `row` and `column` (from 1); a blank, and a failure of the test, when the pane
// has no such cell.
PaneCell cell_at(const Pane& pane, int row, int column) {
  // A row or column of 0 turns into a huge unsigned index here. That does no harm, since the check
  // below rejects it before the pane is indexed.
  const auto r = static_cast<std::size_t>(row - 1), c = static_cast<std::size_t>(column - 1);
  if (row < 1 || column < 1 || r >= pane.size() || c >= pane[r].size()) {
    ADD_FAILURE() << "the pane has no cell at row " << row << " column " << column;
    return {};
  }
  return pane[r][c];
}

// Joins the glyphs of a row, counted from 1, without the blanks at its end. In an all-blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, so the text is empty. A row below the
// pane's last one is empty too.
std::string row_text(const Pane& pane, int row) {
  std::string text;
  if (row - 1 < static_cast<int>(pane.size())) {
    for (const PaneCell& cell : pane[static_cast<std::size_t>(row - 1)]) text += cell.glyph;
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

using bw::testing::kBackgroundSgr;
using bw::testing::kForegroundSgr;

// "" when the pane shows the model exactly, else the first difference.
std::string difference(const Pane& pane, const Frame& model) {
  // The sizes are checked before the cells, so the indexing below stays within the pane, and a
  // short capture is reported as such and not as a wrong cell.
  if (pane.size() != static_cast<std::size_t>(kRows)) {
    return "the pane has " + std::to_string(pane.size()) + " rows";
  }
  for (int row = 1; row <= kRows; ++row) {
    if (pane[static_cast<std::size_t>(row - 1)].size() != static_cast<std::size_t>(kColumns)) {
      return "row " + std::to_string(row) + " has " +
             std::to_string(pane[static_cast<std::size_t>(row - 1)].size()) + " cells";
    }
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = model.at(row, column);
      const PaneCell& shown =
          pane[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      // The attribute byte holds the foreground in its low four bits, the background in the next
      // three and the blink in the top one. For 0x9A that is foreground index 10, background index
      // (0x9A >> 4) & 7 = 1, and blinking.
      if (shown.glyph != cp437_glyph(cell.ch) ||
          shown.foreground != kForegroundSgr[cell.attr & 15] ||
          shown.background != kBackgroundSgr[(cell.attr >> 4) & 7] ||
          shown.blink != ((cell.attr & 0x80) != 0)) {
        return "row " + std::to_string(row) + " column " + std::to_string(column) + ": shows '" +
               shown.glyph + "' " + std::to_string(shown.foreground) + "/" +
               std::to_string(shown.background) + (shown.blink ? " blinking" : "") +
               ", model has byte " + std::to_string(cell.ch) + " attribute " +
               std::to_string(cell.attr);
      }
    }
  }
  return "";
}

// Gives each test its own folder and its own tmux server with a plain shell in it. Tests type into
// that shell, wait for frames the driver saves in the folder, and compare them with what tmux says
// the pane shows.
class TerminalInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bw::testing::have_command("tmux")) GTEST_SKIP() << "tmux is not installed";
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array.
    char folder[] = "/tmp/bwterm-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    // The process id and the test's name keep the sockets of test runs on the same machine apart.
    socket_ = "bwterm-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    int status = 0;
    // The fixed prompt is what the tests look for to know that the shell is ready. The status line
    // is turned off because it would take one of the 25 rows from the pane.
    run(tmux("new-session -d -x 80 -y 25 \"PS1='$ ' exec sh\" \\; set -g status off"), &status);
    ASSERT_EQ(status, 0) << "tmux did not start";
    server_ = std::make_unique<bw::testing::TmuxServerGuard>(socket_);
    // Asked for while the server runs, since TearDown needs the path after the server has gone.
    // The line feed that ends tmux's answer is cut off.
    socket_path_ = run(tmux("display -p '#{socket_path}'"));
    if (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
    // Keys are sent once the shell has shown its prompt, so the prompt comes before the echo of
    // the command, which the row count in the tests relies on.
    ASSERT_TRUE(eventually([&] { return row_text(pane(), 1) == "$"; })) << row_text(pane(), 1);
  }

  // The server goes first, so its shell is not left working in a folder that is being removed. The
  // paths are still empty when SetUp skipped or stopped early, and then there is nothing to
  // remove.
  void TearDown() override {
    server_.reset();
    if (!socket_path_.empty()) fs::remove(socket_path_);
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // The empty configuration keeps the user's own tmux settings out of the test.
  std::string tmux(const std::string& arguments) const {
    return "tmux -L " + socket_ + " -f /dev/null " + arguments;
  }
  // -e keeps the colour sequences and -N the blanks at the ends of rows. Without the blanks, rows
  // would come out shorter than 80 cells and difference() would reject them.
  Pane pane() const { return parse_capture(run(tmux("capture-pane -p -e -N"))); }
  // With -l the text is typed as it stands, not looked up as key names; Enter is sent apart
  // because there the name is wanted. The text sits in single quotes for the shell, so it must not
  // contain one.
  void type_line(const std::string& text) const {
    run(tmux("send-keys -l '" + text + "'"));
    run(tmux("send-keys Enter"));
  }
  void press(const std::string& key) const { run(tmux("send-keys " + key)); }
  // The cursor as a model position; column 81 while the terminal waits to wrap.
  CursorPosition cursor() const {
    // tmux counts from 0 and gives the column first: "0 4" becomes row 5, column 1.
    std::istringstream place(run(tmux("display -p '#{cursor_x} #{cursor_y}'")));
    CursorPosition at;
    place >> at.column >> at.row;
    return {at.row + 1, at.column + 1};
  }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }

  // Waits for the frame the driver saves at the named key wait. If it does not come, the failure
  // is recorded and the test goes on with a default frame.
  SavedFrame saved_at(const std::string& wait) const {
    SavedFrame saved;
    EXPECT_TRUE(eventually([&] { return bw::testing::load_frame(file(wait + ".frame"), saved); }))
        << "the driver never reached " << wait;
    return saved;
  }

  // The pane comes to show the model, cursor included.
  void expect_pane_shows(const Frame& model, CursorPosition cursor_expected) const {
    // Cells and cursor are read by separate tmux calls, and the screen may still be changing, so
    // both must match within one try. The text of the last try is kept to explain a time-out.
    std::string last;
    const bool shown = eventually([&] {
      last = difference(pane(), model);
      const CursorPosition at = cursor();
      if (last.empty() && (at.row != cursor_expected.row || at.column != cursor_expected.column)) {
        last = "cursor at " + std::to_string(at.row) + "," + std::to_string(at.column);
      }
      return last.empty();
    });
    EXPECT_TRUE(shown) << last;
  }

  // Trimmed in the same way as row_text, so that model rows and pane rows can be checked against
  // the same kind of text.
  static std::string model_row(const Frame& frame, int row) {
    std::string text;
    for (int column = 1; column <= kColumns; ++column)
      text += cp437_glyph(frame.at(row, column).ch);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  fs::path folder_;
  std::string socket_;
  std::string socket_path_;
  std::unique_ptr<bw::testing::TmuxServerGuard> server_;  // ended even when a test stops early
};

TEST_F(TerminalInTmux, ShowsTheModelAndGivesTheTerminalBack) {
  // The read holds the shell back after the driver has ended, so the final screen stays in place
  // until the test presses Enter. The output of seq and printf then tests scrolling and wrapping.
  const std::string command = "stty -g > " + file("before") + "; " + CONSOLE_DRIVER + " " +
                              folder_.string() + "; stty -g > " + file("after") +
                              "; read x; seq 1 30; printf %090d 0; echo";
  type_line(command);
  // Rounds up to whole rows, counting the two columns of the prompt. A command of 100 characters
  // gives (2 + 100 + 79) / 80 = 2 rows, and the driver starts on the row after them.
  const int prompt_rows = (2 + static_cast<int>(command.size()) + 79) / kColumns;

  SavedFrame at_f5 = saved_at("F5");
  EXPECT_EQ(at_f5.start.row, prompt_rows + 1) << "start cursor";
  EXPECT_EQ(at_f5.start.column, 1);
  expect_pane_shows(at_f5.frame, {at_f5.frame.row, at_f5.frame.column});
  const Pane shown = pane();
  EXPECT_EQ(row_text(shown, 25), "Row 25 stays");
  EXPECT_EQ(cell_at(shown, 25, 1).foreground, 91) << "light red";
  // The rows that follow the wrap: glyphs, colours, and an escape sequence shown as text.
  int row = 1;
  while (row < kRows && !row_text(shown, row).starts_with("Glyphs")) ++row;
  // The checks reach from row - 2 to row + 2, so the row found must leave space on both sides,
  // above row 25.
  ASSERT_LT(row, 23);
  ASSERT_GT(row, 2);
  EXPECT_EQ(row_text(shown, row - 2),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZAB");
  EXPECT_EQ(row_text(shown, row - 1), "wrapped") << "the 80-column row wrapped and scrolled";
  std::string glyphs;
  for (const char* byte = bw::testing::kScriptGlyphs; *byte; ++byte) {
    glyphs += cp437_glyph(static_cast<unsigned char>(*byte));
  }
  EXPECT_EQ(row_text(shown, row), glyphs);
  EXPECT_EQ(row_text(shown, row + 1), "blue on red brown blinking light green on blue");
  const PaneCell blue_on_red = cell_at(shown, row + 1, 1);
  EXPECT_EQ(blue_on_red.foreground, 34);
  EXPECT_EQ(blue_on_red.background, 41);
  // "blue on red " takes 12 columns, so brown starts at column 13, and column 20 is the second
  // letter of "blinking".
  EXPECT_EQ(cell_at(shown, row + 1, 13).foreground, 33) << "brown";
  const PaneCell blinking = cell_at(shown, row + 1, 20);
  EXPECT_EQ(blinking.foreground, 92);
  EXPECT_EQ(blinking.background, 44);
  EXPECT_TRUE(blinking.blink);
  EXPECT_EQ(row_text(shown, row + 2), "Name: \u2190[2J\u2190[31mX");

  press("F5");
  SavedFrame at_escape = saved_at("Esc");
  // The answer to a key stands on the row above the cursor by the time the next wait saves its
  // frame.
  EXPECT_EQ(model_row(at_escape.frame, at_escape.frame.row - 1), "Press F5: 00 3F");
  expect_pane_shows(at_escape.frame, {at_escape.frame.row, at_escape.frame.column});

  press("Escape");
  SavedFrame at_enter = saved_at("Enter");
  EXPECT_EQ(model_row(at_enter.frame, at_enter.frame.row - 1), "Press Esc: 1B");
  expect_pane_shows(at_enter.frame, {at_enter.frame.row, at_enter.frame.column});

  press("Enter");
  SavedFrame final = saved_at("final");
  ASSERT_TRUE(final.frame.wrap_pending);
  // With the wrap pending, column 80 is filled and the cursor has not moved down yet; cursor()
  // gives this as column 81.
  expect_pane_shows(final.frame, {kWindowRows, kColumns + 1});

  ASSERT_TRUE(eventually([&] { return fs::exists(file("after")); }));
  EXPECT_EQ(read_file(file("after")), read_file(file("before"))) << "terminal settings";

  press("Enter");  // answers the shell's read: its output must scroll the whole screen
  ASSERT_TRUE(eventually([&] { return row_text(pane(), 25) == "$"; })) << row_text(pane(), 25);
  const Pane after = pane();
  // The 90 zeros fill row 23 with 80 and leave 10 for row 24, above the prompt. The 30 of seq is
  // then on row 22, and row 1, 21 rows higher, shows 9.
  EXPECT_EQ(row_text(after, 24), std::string(10, '0'));
  EXPECT_EQ(row_text(after, 23), std::string(80, '0')) << "wrap is back on";
  EXPECT_EQ(row_text(after, 22), "30");
  EXPECT_EQ(row_text(after, 1), "9");
  for (int r : {22, 23, 24, 25}) {
    const PaneCell first = cell_at(after, r, 1);
    EXPECT_EQ(first.foreground, 39) << "row " << r;
    EXPECT_EQ(first.background, 49) << "row " << r;
    EXPECT_FALSE(first.blink) << "row " << r;
  }
}

// Every way out gives the terminal back: the break key, an uncaught exception (an abort), a kill.
TEST_F(TerminalInTmux, ARunEndedAtAWaitGivesTheTerminalBack) {
  const struct {
    const char* how;
    const char* driver_ending;  // at the F5 wait
    const char* key;            // pressed there
  } cases[] = {
      {"break key", "", "C-c"},
      {"std::terminate", "F5 terminate", nullptr},
      {"SIGTERM", "F5 sigterm", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // A frame left from the case before would make saved_at return before this driver has reached
    // its wait.
    fs::remove(file("F5.frame"));
    // The clear also removes the previous case's "30" from row 24, which would otherwise end the
    // wait for the shell too soon.
    type_line("clear; stty -g > " + file("before") + "; " + CONSOLE_DRIVER + " " +
              folder_.string() + " " + c.driver_ending);
    SavedFrame at_f5 = saved_at("F5");
    // Where no key is given, the driver ends by itself at the wait, so its screen may be gone
    // before it can be compared.
    if (c.key) {
      expect_pane_shows(at_f5.frame, {at_f5.frame.row, at_f5.frame.column});
      press(c.key);
    }
    type_line("stty -g > " + file("after") + "; seq 1 30");
    // seq runs after stty has finished, so once its 30 is on the screen the saved settings can be
    // read whole.
    if (!eventually([&] { return row_text(pane(), 24) == "30"; })) {
      ADD_FAILURE() << "the shell did not come back: " << row_text(pane(), 24);
      continue;
    }
    const Pane after = pane();
    EXPECT_EQ(row_text(after, 25), "$") << "the shell's output scrolls the whole screen";
    EXPECT_EQ(row_text(after, 23), "29");
    EXPECT_EQ(cell_at(after, 24, 1).foreground, 39);
    EXPECT_EQ(cell_at(after, 24, 1).background, 49);
    // tmux counts the rows of the scroll region from 0, so 0 to 24 is the full height of 25 rows.
    EXPECT_EQ(run(tmux("display -p '#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}'")),
              "1 0 24\n")
        << "wrap on, no scroll region";
    EXPECT_EQ(read_file(file("after")), read_file(file("before"))) << "terminal settings";
    EXPECT_FALSE(fs::exists(file("final.frame"))) << "the run did not end at the wait";
  }
}

// The driver in a session of its own, so without a controlling terminal.
bw::testing::ProgramRun run_driver(const bw::testing::ScratchDir& folder,
                                   std::vector<std::string> ending = {}) {
  // The driver takes the folder as its first argument, ahead of the wait's name and the way to end
  // there.
  ending.insert(ending.begin(), folder.path().string());
  return bw::testing::run_program(folder.path(), {.arguments = ending, .program = CONSOLE_DRIVER});
}

TEST(TerminalTranscript, WithoutATerminalTheConsoleIsAPlainTranscriptOnStandardOutput) {
  const bw::testing::ScratchDir folder;
  const bw::testing::ProgramRun run = run_driver(folder);
  const std::string& transcript = run.output;
  ASSERT_EQ(run.exit_status, 0) << run.errors << transcript;
  EXPECT_EQ(run.errors, "");
  SavedFrame final;
  ASSERT_TRUE(bw::testing::load_frame(folder / "final.frame", final));
  EXPECT_EQ(final.start.row, 1);
  EXPECT_EQ(final.start.column, 1);

  // The expected text comes from the same script, run in this process with a transcript view and
  // no keyboard, so the driver's output can be compared byte for byte.
  std::string expected;
  TranscriptView view([&](std::string_view bytes) { expected += bytes; });
  NoKeyboard keyboard;
  Console console(view, keyboard);
  bw::testing::run_console_script(console, view, keyboard, [](const char*) {});
  console.finish();
  EXPECT_EQ(transcript, expected);

  EXPECT_EQ(transcript.find('\x1b'), std::string::npos) << "a raw ESC reached the transcript";
  EXPECT_NE(transcript.find("Line 1\nLine 2\n"), std::string::npos);
  EXPECT_NE(transcript.find("\nName: \u2190[2J\u2190[31mX\n"), std::string::npos);
  EXPECT_NE(transcript.find("\nPress F5: none\nPress Esc: none\nPress Enter:\n"),
            std::string::npos);
  // " Farewell " and 70 equals signs fill exactly 80 columns. One line feed follows, so the full
  // row brings no empty line after it.
  EXPECT_TRUE(transcript.ends_with(" Farewell " + std::string(70, '=') + "\nRow 25 stays\n"));
}

// The transcript is held in blocks; a deadly signal still writes what it held (every row that
// had left the window by then, those since the last key wait included), then the screen as it
// stands, as the end of a run would, and last a line on standard error that names the signal.
TEST(TerminalTranscript, ASignalThatEndsTheRunWritesWhatTheTranscriptHeld) {
  const bw::testing::ScratchDir folder;
  const bw::testing::ProgramRun run = run_driver(folder, {"F5", "sigterm"});
  const std::string& transcript = run.output;
  EXPECT_EQ(run.signal, SIGTERM) << "exit status " << run.exit_status << run.errors;

  // Thrown from the wait's callback to leave the script at the point where the driver dies, which
  // also skips the rest of the script and console.finish().
  struct EndedAtTheWait {};
  std::string expected;
  TranscriptView view([&](std::string_view bytes) { expected += bytes; });
  NoKeyboard keyboard;
  Console console(view, keyboard);
  try {
    bw::testing::run_console_script(console, view, keyboard, [&](const char* name) {
      if (std::string(name) != "F5") return;
      bw::testing::write_last_lines(console);
      // The rows still on the screen have not gone through the view, so they are added by hand,
      // after the rows that have already scrolled out.
      expected += transcript_rows(console.frame());
      throw EndedAtTheWait{};
    });
  } catch (const EndedAtTheWait&) {
  }
  // Makes sure that the expected text itself holds the late lines; otherwise two texts that both
  // lack them would compare as equal.
  ASSERT_NE(expected.find("\nLast 6\n"), std::string::npos);
  EXPECT_EQ(transcript, expected);
  // The driver reads no log: it keeps its name, as the words are from the program's start.
  EXPECT_EQ(run.errors, "bwlogsum: stopped by SIGTERM; BW.LOG keeps its name\n");
}

}  // namespace
}  // namespace bw::platform
