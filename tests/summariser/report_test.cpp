/*
 * Checks the text, the pauses, the colours and the failures of the daily report as write_report
 * sends it to a file, the printer, the screen or the null device. Each test fills a call table,
 * chooses a device and output kind, writes once, and then reads what the fake host received and
 * what the console shows. A Reporter bundles these parts with its own host, so a test that
 * compares runs or loops over cases makes a new one for each. Whole reports are compared with
 * golden files; layout rules are compared with lines built in the test, where the blanks can be
 * counted.
 */
#include "summariser/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "failure_number.h"
#include "frame_print.h"
#include "step_fixture.h"
#include "texts.h"

namespace bw {
namespace {

using testing::crlf_lines;
using testing::failure_number;
using testing::golden;

using testing::FakeHost;
using Output = Options::Output;
namespace ps = platform::printer_status;

// Text-mode attributes: the low four bits are the foreground colour and the high four, zero here,
// the black background.
constexpr std::uint8_t kLightGreen = 0x0A;
constexpr std::uint8_t kLightRed = 0x0C;
constexpr std::uint8_t kYellow = 0x0E;
const std::string kPrefix = "\xFE Producing log summary... ";
const std::string kPause = "\xFE Press any key to continue...";

// A row of blanks alone comes out empty: find_last_not_of gives npos, adding 1 wraps it to 0, and
// everything from 0 on is erased.
std::string trimmed(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

// The parts the report works on, with what the steps before it leave: 14 June, and the
// console in the progress colour.
struct Reporter : testing::StepFixture {
  Reporter(const std::string& device, Output output) {
    console.set_colour(colour::light_red, colour::black);
    to(device, output);
  }
  // Changes the options alone, so a test can send a Reporter that is already filled to another
  // device, as long as it does so before write().
  void to(const std::string& device, Output output) {
    options.device_name = device;
    options.output = output;
  }
  void write() { write_report(report, console, calls, date, options); }

  SummaryDate date{14, 6, 1991, "140691"};
  Options options;
};

// The three calls of the sample log's day (samples/BW.LOG) as its scan leaves them: the day that
// the report's layout is checked against.
void fill_sample_day(CallTable& calls) {
  // Each next_call() closes the call being filled, so entries and items belong to the call opened
  // last. The third call is left open and its line stops at "for" without a duration: that caller
  // was still on-line when the log ended.
  calls.set_name_entry({" ", "Ada Quill"});
  calls.set_call_line({"2400", " ", "09:12", " for", " 0 hrs 25 mins"});
  calls.add_item(ItemList::uploads, {"ADVENT.ZIP"});
  calls.add_item(ItemList::uploads, {"MAPS.ARC"});
  calls.add_item(ItemList::downloads, {"NEWS.TXT"});
  calls.add_item(ItemList::messages, {"#14 on General"});
  calls.add_item(ItemList::messages, {"#15 on General"});
  calls.add_item(ItemList::messages, {"#16 on Trading"});
  calls.next_call();
  calls.set_name_entry({"*", "Sam Birch"});
  calls.set_call_line({"local", " ", "10:40", " for", " 1 hrs 5 mins"});
  calls.add_item(ItemList::messages, {"#3 on Sysop"});
  calls.add_item(ItemList::messages, {"#4 on Sysop"});
  calls.add_item(ItemList::programs, {"Shell to DOS"});
  calls.next_call();
  calls.set_name_entry({" ", "Ada Quill"});
  calls.set_call_line({"2400", " ", "23:50", " for"});
}

class ReportTest : public ::testing::Test {
 protected:
  void to(const std::string& device, Output output) { run.to(device, output); }
  // The bw:: is needed because this member hides the function of the same name; without it the
  // call would look only at the member, which takes no argument.
  void fill_sample_day() { bw::fill_sample_day(run.calls); }
  void write_report() { run.write(); }

  // at() throws when the report was never created, so a missing file fails the test instead of
  // comparing as an empty report.
  const std::string& report_file() { return host.files_.files.at("SUMMARY.TXT"); }
  std::vector<std::string> report_lines() { return crlf_lines(report_file()); }

  // Declared before host, which is a reference into it: members are initialised in the order of
  // their declaration.
  Reporter run{"SUMMARY.TXT", Output::file};
  FakeHost& host = run.host;
};

TEST_F(ReportTest, TheSampleDayInAFile) {
  fill_sample_day();
  write_report();
  EXPECT_EQ(report_file(), golden("sample_day.txt"));

  // The progress prefix stays open in light red; the report leaves the console light green.
  EXPECT_EQ(testing::row_text(run.console.frame(), 1).substr(0, kPrefix.size()), kPrefix);
  // Column 3 is the "P" of "Producing", after the block character and a blank.
  EXPECT_EQ(run.console.frame().at(1, 3).attr, kLightRed);
  // The prefix is 27 characters long, so the next character would go to column 28: a report to a
  // file moves nothing on the screen.
  EXPECT_EQ(run.console.write_column(), static_cast<int>(kPrefix.size()) + 1);
  EXPECT_EQ(run.console.attribute(), kLightGreen);
  EXPECT_TRUE(run.report.is_open());
  EXPECT_EQ(host.keyboard_.polls, 0);
}

// Two separate Reporters, each with its own host, are run on the same day. The file's text is
// checked as well, so that the equal frames cannot come from two runs that both wrote nothing.
TEST_F(ReportTest, OnTheNullDeviceNothingIsWrittenAndTheConsoleEndsAsForAFile) {
  Reporter file("SUMMARY.TXT", Output::file);
  Reporter null("NULL:", Output::file);
  for (Reporter* one : {&file, &null}) {
    bw::fill_sample_day(one->calls);
    one->write();
  }
  EXPECT_EQ(file.host.files_.files.at("SUMMARY.TXT"), golden("sample_day.txt"));
  EXPECT_TRUE(null.host.files_.files.empty());
  EXPECT_EQ(null.console.frame(), file.console.frame());
  EXPECT_EQ(null.console.attribute(), file.console.attribute());
  EXPECT_TRUE(null.report.drops_output());
  EXPECT_FALSE(file.report.drops_output());
}

TEST_F(ReportTest, AnEmptyCallTableGivesTheWholeFrame) {
  run.date = {5, 2, 1991, "050291"};
  write_report();
  EXPECT_EQ(report_file(), golden("empty_frame.txt"));
}

TEST_F(ReportTest, TheTitleNamesTheSummaryMonthAndDay) {
  const char* names[] = {"January", "Feburary", "March",     "April",   "May",      "June",
                         "July",    "August",   "September", "October", "November", "December"};
  for (int month = 1; month <= 12; ++month) {
    Reporter one("R.TXT", Output::file);
    // The day is the month plus 10, from 11 to 22, so it never equals the month and a title that
    // used the wrong one of the two would be noticed.
    one.date = {month + 10, month, 1991, ""};
    one.write();
    // Element 1 is the second line: the report opens with a line end, which leaves element 0
    // empty.
    EXPECT_EQ(crlf_lines(one.host.files_.files.at("R.TXT"))[1],
              "Brindlewharf Log Summary, by Pelmorand Communications. Log for " +
                  std::string(names[month - 1]) + " " + std::to_string(month + 10) + " ");
  }
}

TEST_F(ReportTest, TheSampleDayOnThePrinter) {
  fill_sample_day();
  to("LPT1:", Output::printer);
  write_report();
  EXPECT_EQ(host.printers_[0].printed, golden("sample_day.txt"));
  EXPECT_TRUE(host.files_.files.empty());
}

TEST_F(ReportTest, OnThePrinterAnUploadLineCarriesOntoTheNextLine) {
  run.calls.set_name_entry({" ", "Ada Quill"});
  for (char c = 'A'; c <= 'G'; ++c) {
    // The middle piece views the loop variable itself, so the names A to G can come out different
    // only if the table takes the characters over before c changes.
    run.calls.add_item(ItemList::uploads, {"FILE", {&c, 1}, "1.ZIP"});
  }

  to("LPT1:", Output::printer);
  write_report();
  const auto lines = crlf_lines(host.printers_[0].printed);
  auto user = std::find(lines.begin(), lines.end(), "----- User:  Ada Quill");
  ASSERT_NE(user, lines.end());
  std::string six;
  for (char c = 'A'; c <= 'F'; ++c)
    six += std::string("FILE") + c + "1.ZIP" + (c < 'F' ? "    " : "");
  // The sixth item fills column 80 and the printer ends the line; a whole zone opens the next.
  EXPECT_EQ(user[1], six);
  // Items stand in zones of 14 columns. Five zones take 70 columns and the sixth name of 10 ends
  // exactly at 80, so the move to the next zone happens on the new line: 14 blanks, then
  // FILEG1.ZIP and the 4 blanks that fill its own zone.
  EXPECT_EQ(user[2], std::string(14, ' ') + "FILEG1.ZIP" + std::string(4, ' '));
  EXPECT_EQ(user[3], "");
}

TEST_F(ReportTest, OnTheScreenWithTheOptionSEachOfTheFirstFourSectionsWaitsForAKey) {
  fill_sample_day();
  to("SCRN:", Output::screen);
  // One entry answers one pause. The second is a two-byte key that starts with a NUL, which needs
  // the explicit length because the literal would otherwise end there; if its bytes were taken as
  // two keys, the count of entries left over would be wrong.
  host.keyboard_.keys = {"x", std::string("\0;", 2), "\r", " ", "left over"};
  std::vector<Frame> at_pause;
  // The frame is copied at the moment of the poll, while the pause message is the newest thing on
  // the screen; later output may scroll it away.
  host.keyboard_.on_poll = [&] { at_pause.push_back(run.console.frame()); };
  write_report();

  EXPECT_EQ(at_pause.size(), 4u);
  EXPECT_EQ(host.keyboard_.keys, std::deque<std::string>{"left over"});

  // Everything that was on the screen, oldest row first.
  std::vector<std::string> shown;
  // Rows that have left the window come first, then the window from the top, which together give
  // the output in the order it was written. Rows are padded to the screen's width, so both sides
  // are compared without trailing blanks.
  for (const auto& row : host.video_.scrolled_off) shown.push_back(trimmed(row));
  for (int row = 1; row <= kWindowRows; ++row) {
    shown.push_back(trimmed(testing::row_text(run.console.frame(), row)));
  }
  while (!shown.empty() && shown.back().empty()) shown.pop_back();

  std::vector<std::string> expected;
  for (const auto& line : crlf_lines(golden("sample_day.txt"))) expected.push_back(trimmed(line));
  expected[0] = trimmed(kPrefix);  // the report's first line end closes the progress line
  const std::string pause_after[] = {"2400   Ada Quill             23:50 for",
                                     "ADVENT.ZIP    MAPS.ARC", "NEWS.TXT",
                                     "Msg #3 on Sysop                        Msg #4 on Sysop"};
  // How far below the found line the pause stands: 1 is directly under it, 2 leaves one line of
  // the report between, such as the empty line after an even number of messages.
  const int lines_after[] = {1, 2, 1, 2};
  for (int i = 0; i < 4; ++i) {
    // Searched afresh in each round, since the insertion below invalidates iterators into the
    // vector.
    auto at = std::find(expected.begin(), expected.end(), pause_after[i]);
    if (at == expected.end()) {
      ADD_FAILURE() << "no line " << pause_after[i];
      continue;
    }
    expected.insert(at + lines_after[i], trimmed(kPause));
  }
  EXPECT_EQ(shown, expected);

  // Pause messages in yellow, the report in light green, the progress prefix in light red.
  at_pause.push_back(run.console.frame());
  int pause_rows = 0;
  for (const auto& frame : at_pause) {
    for (int row = 1; row <= kWindowRows; ++row) {
      const std::string text = testing::row_text(frame, row);
      std::uint8_t colour = kLightGreen;
      if (text.starts_with(kPause)) {
        colour = kYellow;
        ++pause_rows;
      }
      if (text.starts_with(kPrefix)) colour = kLightRed;
      for (int column = 1; column <= kColumns; ++column) {
        // Blanks are passed over because their foreground colour cannot be seen.
        if (text[static_cast<std::size_t>(column - 1)] != ' ') {
          EXPECT_EQ(frame.at(row, column).attr, colour) << text;
        }
      }
    }
  }
  // Makes sure the yellow was really met. A message that stays in view is counted again in each
  // later frame, so the number can exceed the four pauses.
  EXPECT_GE(pause_rows, 5);
}

TEST_F(ReportTest, TheScreenThroughTheOptionFDoesNotPause) {
  fill_sample_day();
  // Same device as in the test before, but asked for as a file: the output kind, not the device
  // name, decides whether the report waits for keys.
  to("SCRN:", Output::file);
  write_report();
  EXPECT_EQ(host.keyboard_.polls, 0);
  EXPECT_EQ(trimmed(testing::row_text(run.console.frame(), 22)), "----- User: *Sam Birch");
  EXPECT_EQ(trimmed(testing::row_text(run.console.frame(), 23)), "Shell to DOS");
  // The last line is on row 23 and the cursor at the start of row 24, so the report finishes with
  // a line end.
  EXPECT_EQ(run.console.cursor_row(), 24);
  EXPECT_EQ(run.console.write_column(), 1);
}

TEST_F(ReportTest, CallRowColumns) {
  struct Case {
    std::string name_entry;
    std::string call_line;
    std::vector<std::string> rows;
  };
  const std::string long_name = " Bartholomew Fennimore-Quill";  // 28 characters with its mark
  // The call line is split at its first blank. The name entry, mark included, starts at column 7
  // and the rest at column 30; a part whose column is already passed goes to that column on the
  // next line. "local" leaves room, "Unknown " with its blank takes 8 columns and pushes the name
  // down, and the long name reaches column 34 and pushes the time down. Without a blank the first
  // part is empty and the whole text stands at column 30.
  const Case cases[] = {
      {" Ada", "local 10:40 for", {"local  Ada" + std::string(19, ' ') + "10:40 for"}},
      {"*Bo", "300 01:00 for", {"300   *Bo" + std::string(20, ' ') + "01:00 for"}},
      {" Ada",
       "Unknown 01:00 for",
       {"Unknown ", "       Ada" + std::string(19, ' ') + "01:00 for"}},
      {" Ada", "NOBLANK", {"       Ada" + std::string(19, ' ') + "NOBLANK"}},
      {long_name, "2400 09:00 for", {"2400  " + long_name, std::string(29, ' ') + "09:00 for"}},
  };
  for (const auto& c : cases) {
    Reporter one("R.TXT", Output::file);
    one.calls.set_name_entry({c.name_entry});
    one.calls.set_call_line({c.call_line});
    one.write();
    const auto lines = crlf_lines(one.host.files_.files.at("R.TXT"));
    const std::vector<std::string> rows(
        lines.begin() + 7, lines.begin() + 7 + static_cast<std::ptrdiff_t>(c.rows.size()));
    EXPECT_EQ(rows, c.rows) << c.call_line;
    // The empty line right after the expected rows proves that the call gave no further row.
    EXPECT_EQ(lines[7 + c.rows.size()], "") << c.call_line;
  }
}

TEST_F(ReportTest, MessagesStandTwoToALine) {
  const std::string pad_to_40(35, ' ');     // after "Msg A"
  const std::string long_message(36, 'L');  // "Msg " and it reach column 40
  struct Case {
    std::vector<std::string> messages;
    std::vector<std::string> block;
  };
  // The second message of a pair starts at column 40: "Msg A" and 34 blanks make 39 characters.
  // One line end closes the block. After an odd message it ends the padded line; after a pair,
  // whose line is already ended, it gives an empty line. A message that itself fills column 40
  // sends the move to column 40 onto the next line, hence the 39 blanks there.
  const Case cases[] = {
      {{"A", "B"}, {"Msg A" + pad_to_40.substr(1) + "Msg B", ""}},
      {{"A", "B", "C"}, {"Msg A" + pad_to_40.substr(1) + "Msg B", "Msg C" + pad_to_40.substr(1)}},
      {{"A", "B", "C", "D"},
       {"Msg A" + pad_to_40.substr(1) + "Msg B", "Msg C" + pad_to_40.substr(1) + "Msg D", ""}},
      {{long_message, "B"}, {"Msg " + long_message, std::string(39, ' ') + "Msg B", ""}},
      {{long_message}, {"Msg " + long_message, std::string(39, ' ')}},
  };
  for (const auto& c : cases) {
    Reporter one("R.TXT", Output::file);
    one.calls.set_name_entry({" ", "Ada"});
    for (const auto& message : c.messages) one.calls.add_item(ItemList::messages, {message});
    one.write();
    const auto lines = crlf_lines(one.host.files_.files.at("R.TXT"));
    const auto user = std::find(lines.begin(), lines.end(), "----- User:  Ada");
    const auto program_head = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("    EXTERNAL");
    });
    if (user == lines.end()) {
      ADD_FAILURE() << "no line for the user, with " << c.messages.size() << " messages";
      continue;
    }
    // The block runs up to the program section's empty line and rule line.
    EXPECT_EQ(std::vector<std::string>(user + 1, program_head - 2), c.block) << c.messages.size();
  }
}

TEST_F(ReportTest, ACallWithoutANameEntryHasBlocksButNoRow) {
  run.calls.add_item(ItemList::downloads, {"NEWS.TXT"});
  run.calls.next_call();
  write_report();
  const auto lines = report_lines();
  // Seven lines stand before the call rows, so element 7 is where the first row would be.
  EXPECT_EQ(lines[7], "");  // no call rows: the upload head follows at once
  EXPECT_TRUE(lines[9].starts_with("    UPLOAD SUMMARY"));
  // The name is empty but the heading is still written, with nothing after its blank.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "----- User: "), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NEWS.TXT      "), lines.end());
}

TEST_F(ReportTest, Failures) {
  const std::string whole = golden("sample_day.txt");
  struct Case {
    const char* what;
    std::string device;
    std::function<void(FakeHost&)> arrange;
    int number;
    std::function<std::string(FakeHost&)> delivered;  // what reached the device
    std::string expected;
  };
  const auto nothing = [](FakeHost&) {};
  const auto file = [](FakeHost& h) {
    return h.files_.files.count("SUMMARY.TXT") ? h.files_.files.at("SUMMARY.TXT") : "(none)";
  };
  const auto printed = [](FakeHost& h) { return h.printers_[0].printed; };
  const auto paper_at = [](std::uint8_t status) {
    // Printer bytes are counted from 1, so the 500th is refused and 499 are printed, whereas a
    // disk with a capacity of 500 keeps all 500.
    return [status](FakeHost& h) { h.printers_[0].status_at[500] = status; };
  };
  const std::string fitted = whole.substr(0, 500);  // the bytes that fitted on the disk
  const std::string before = whole.substr(0, 499);  // the bytes before the refused one
  // Each case fixes the error number and exactly what had reached the device by then. With an
  // empty name no file is created, and with the keyboard nothing is printed. When the printer
  // reports out of paper and an i/o error together, out of paper is the one that counts.
  const Case cases[] = {
      {"empty name", "", nothing, error::bad_file_name, file, "(none)"},
      {"keyboard", "KYBD:", nothing, error::bad_file_mode, printed, ""},
      {"full disk", "SUMMARY.TXT", [](FakeHost& h) { h.files_.capacity = 500; }, error::disk_full,
       file, fitted},
      {"out of paper", "LPT1:", paper_at(ps::out_of_paper), error::out_of_paper, printed, before},
      {"i/o error", "LPT1:", paper_at(ps::io_error), error::device_io_error, printed, before},
      {"time-out", "LPT1:", paper_at(ps::time_out), error::device_time_out, printed, before},
      {"paper and i/o", "LPT1:", paper_at(ps::out_of_paper | ps::io_error), error::out_of_paper,
       printed, before},
  };
  for (const Case& c : cases) {
    Reporter one(c.device, Output::file);
    bw::fill_sample_day(one.calls);
    // The fault is set after the table is filled and before the write, so only the write can meet
    // it.
    c.arrange(one.host);
    EXPECT_EQ(failure_number([&] { one.write(); }), c.number) << c.what;
    EXPECT_EQ(c.delivered(one.host), c.expected) << c.what;
    // The failure leaves the progress line standing on the screen in every case.
    EXPECT_EQ(testing::row_text(one.console.frame(), 1).substr(0, kPrefix.size()), kPrefix)
        << c.what;
  }
}

}  // namespace
}  // namespace bw
