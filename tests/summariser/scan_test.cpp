#include "summariser/scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "failure_number.h"
#include "frame_print.h"
#include "step_fixture.h"

namespace bw {
namespace {

using testing::FakeHost;
using testing::row_text;

// An event line: ">" in column 1, header fields in columns 2 to 9 and 15 to 23 that hold no key
// phrase, no "#" and no "\", the time in columns 10 to 14 and the event text from column 24.
std::string event(std::string_view time, std::string_view text) {
  return ">  Jun 15" + std::string(time) + " Node 1  " + std::string(text);
}

std::string log_of(const std::vector<std::string>& lines) {
  std::string log;
  for (const std::string& line : lines) log += line + "\r\n";
  return log;
}

// One call record: {name entry}{call line}, then each list that holds items.
std::string describe(const CallTable& calls, std::size_t call) {
  std::string out =
      "{" + std::string(calls.name_entry(call)) + "}{" + std::string(calls.call_line(call)) + "}";
  const std::pair<ItemList, const char*> lists[] = {{ItemList::uploads, " U:"},
                                                    {ItemList::downloads, " D:"},
                                                    {ItemList::messages, " M:"},
                                                    {ItemList::programs, " P:"}};
  for (const auto& [list, label] : lists) {
    if (!calls.has_items(call, list)) continue;
    out += label;
    calls.for_each_item(call, list, [&](std::string_view item) {
      out += '[';
      out += item;
      out += ']';
    });
  }
  return out;
}

// Every record from 1 to the current call index, one a line.
std::string table_of(const CallTable& calls) {
  std::string out;
  for (std::size_t call = 1; call <= calls.current_index(); ++call) {
    out += describe(calls, call) + "\n";
  }
  return out;
}

std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

constexpr std::string_view kReading = "\xFE Reading BW.LOG... ";

struct Scanner : testing::StepFixture {
  // The log is BW.LOG, or the file of the command line's `given` path.
  explicit Scanner(std::string contents, int start_row = 3, std::string given_path = {})
      : given(std::move(given_path)) {
    (given.empty() ? host.files_.files["BW.LOG"] : host.files_.given[given]) = std::move(contents);
    console.place_cursor(start_row, 1);
  }
  void scan() { scan_log(log, console, calls, {given, {}}); }
  std::string given;
  // The failure that the scan raises.
  Failure failure() {
    return testing::failure_of([&] { scan(); });
  }
  // The row with its trailing blanks.
  std::string whole_row(int row) const { return row_text(screen(), row); }
};

std::string scanned_table(const std::string& log) {
  Scanner scanner(log);
  scanner.scan();
  return table_of(scanner.calls);
}

// A day of two calls: the first with an event line of every kind, the second local and past
// midnight; then an empty record.
TEST(Scan, EveryKindOfEventAndALocalCallPastMidnight) {
  Scanner scanner(log_of({
                      "",
                      event("14:35", "Jane Doe on-line at 2400 baud"),
                      event("14:35", "Name not in user file"),
                      event("14:41", "Message #123 posted in area: Sysop Chat"),
                      event("14:45", "Message #120 deleted"),
                      event("14:50", "Upload of C:\\UPLOADS\\NEWTOOL.ZIP"),
                      event("14:52", "Download of D:\\FILES\\PACKER.EXE"),
                      event("14:55", "Running DOS program CHESS.EXE"),
                      event("15:00", "User off-line"),
                      event("23:50", "Sysop on-line at 0 baud"),
                      event("00:10", "User off-line"),
                  }),
                  5);
  scanner.scan();
  const CallTable& calls = scanner.calls;
  EXPECT_EQ(calls.current_index(), 3u);
  EXPECT_EQ(table_of(calls),
            "{*Jane Doe}{2400 14:35 for 0 hrs 25 mins}"
            " U:[NEWTOOL.ZIP] D:[PACKER.EXE] M:[#123 on Sysop Chat][#120  deleted]"
            " P:[Running DOS program CHESS.EXE]\n"
            "{ Sysop}{local 23:50 for 0 hrs 20 mins}\n"
            "{}{}\n");
  EXPECT_EQ(scanner.whole_row(5), padded(std::string(kReading) + "done!"));
  EXPECT_EQ(scanner.host.video_.last.at(5, 1).attr, 0x0C) << "the scan writes in light red";
  EXPECT_EQ(scanner.host.video_.last.row, 6);
  EXPECT_EQ(scanner.host.video_.last.column, 1);
  EXPECT_FALSE(scanner.log.is_open());
  EXPECT_EQ(scanner.host.files_.open_handles(), 0);
}

struct TableCase {
  const char* what;
  std::string log;
  std::string table;
};

TEST(Scan, Rules) {
  const std::string no_colon = event("14:41", "Message #9 posted in area Chat");
  const TableCase cases[] = {
      {"empty log", "", "{}{}\n"},
      {"Ctrl-Z first", "\x1A" + log_of({event("14:35", "Jane on-line at 2400 baud")}), "{}{}\n"},
      {"no event lines", log_of({"", "Jane on-line at 2400 baud", " >x"}), "{}{}\n"},
      {"non-event lines after the last event",
       log_of({event("14:35", "Jane on-line at 2400 baud"), "", "", "trailer"}),
       "{ Jane}{2400 14:35 for}\n"},
      {"last line without CR is examined", event("14:35", "Jane on-line at 2400 baud"),
       "{ Jane}{2400 14:35 for}\n"},
      {"nothing after Ctrl-Z is read",
       log_of({event("14:35", "Jane on-line at 2400 baud")}) + "\x1A" +
           log_of({event("14:40", "Upload of C:\\A.ZIP")}),
       "{ Jane}{2400 14:35 for}\n"},
      {"second logon replaces, entries stay",
       log_of({event("14:35", "Jane Doe on-line at 2400 baud"),
               event("14:36", "Upload of C:\\A.ZIP"), event("14:40", "Bob on-line at 9600 baud"),
               event("15:00", "User off-line")}),
       "{ Bob}{9600 14:40 for 0 hrs 20 mins} U:[A.ZIP]\n{}{}\n"},
      {"logoff without logon measures from the previous logon",
       log_of({event("14:35", "Jane on-line at 2400 baud"), event("14:40", "User off-line"),
               event("14:45", "Download of C:\\B.ZIP"), event("15:00", "User off-line")}),
       "{ Jane}{2400 14:35 for 0 hrs 5 mins}\n{}{ 0 hrs 25 mins} D:[B.ZIP]\n{}{}\n"},
      {"logoff before any logon measures from 00:00", log_of({event("01:30", "User off-line")}),
       "{}{ 1 hrs 30 mins}\n{}{}\n"},
      {"new-user line before the logon",
       log_of(
           {event("14:35", "Name not in user file"), event("14:35", "Jane on-line at 2400 baud")}),
       "{ Jane}{2400 14:35 for}\n"},
      {"new-user line without a logon", log_of({event("14:35", "Name not in user file")}),
       "{*}{}\n"},
      {"speed 0 is local, 00 is not",
       log_of({event("14:35", "Jane on-line at 0 baud"), event("14:36", "User off-line"),
               event("14:37", "Bob on-line at 00 baud")}),
       "{ Jane}{local 14:35 for 0 hrs 1 mins}\n{ Bob}{00 14:37 for}\n"},
      {"a name holding \" at \"", log_of({event("14:35", "Pat at Home on-line at 2400 baud")}),
       "{ Pat at Home}{Home on-line at 2400 14:35 for}\n"},
      {"a name holding DOS", log_of({event("14:35", "DOSSY on-line at 2400 baud")}),
       "{ DOSSY}{2400 14:35 for} P:[DOSSY on-line at 2400 baud]\n"},
      {"upload and download in one line",
       log_of({event("14:50", "Download after Upload of C:\\F\\BOTH.ZIP")}),
       "{}{} U:[BOTH.ZIP] D:[BOTH.ZIP]\n"},
      {"DOS at the very end of lines of every length",
       log_of({event("14:55", "To DOS"), event("14:55", "To  DOS"), event("14:55", "To   DOS"),
               event("14:55", "To    DOS")}),
       "{}{} P:[To DOS][To  DOS][To   DOS][To    DOS]\n"},
      {"a DOS path in an upload line", log_of({event("14:50", "Upload of C:\\DOS\\TOOL.ZIP")}),
       "{}{} U:[TOOL.ZIP] P:[Upload of C:\\DOS\\TOOL.ZIP]\n"},
      {"posted and deleted in one line",
       log_of({event("14:41", "Message #7 posted: then deleted")}),
       "{}{} M:[#7 on then deleted][#7 posted: then  deleted]\n"},
      {"posted without a colon takes the line from column 2", log_of({no_colon}),
       "{}{} M:[#9 on " + no_colon.substr(1) + "]\n"},
      {"posted without # from column 24, deleted without #",
       log_of({event("14:41", "Message posted: hello"), event("14:42", "Message deleted")}),
       "{}{}\n"},
      {"a line longer than 255 bytes is examined up to its 255th",
       log_of({event("14:52", "Download of C:\\F\\" + std::string(300, 'N') + " Upload")}),
       "{}{} D:[" + std::string(255 - 23 - 17, 'N') + "]\n"},
  };
  for (const TableCase& c : cases) EXPECT_EQ(scanned_table(c.log), c.table) << c.what;
}

struct LengthCase {
  const char* logon;
  const char* logoff;
  const char* length;
};

TEST(Scan, CallLengths) {
  const LengthCase cases[] = {
      {"14:35", "14:35", " 0 hrs 0 mins"},
      {"14:35", "15:00", " 0 hrs 25 mins"},
      {"23:50", "00:10", " 0 hrs 20 mins"},
      {"10:50", "10:10", " 23 hrs 20 mins"},
      {"08:05", "20:30", " 12 hrs 25 mins"},
      {"09:05", "11:04", " 1 hrs 59 mins"},
      // Number reading: leading blanks, tabs and LFs, signs, decimal points and exponents.
      {"00:00", " 9: 5", " 9 hrs 5 mins"},
      {"00:00", "\t7:\n8", " 7 hrs 8 mins"},
      {"00:00", "+2:+3", " 2 hrs 3 mins"},
      {"00:00", "1.6:0", " 2 hrs 0 mins"},
      {"00:00", "1.5E1", " 15 hrs 0 mins"},
      {"00:00", "3E:07", " 3 hrs 7 mins"},
      {"00:00", "-1:00", " 23 hrs 0 mins"},
      {"00:00", "ab:cd", " 0 hrs 0 mins"},
      // Two digits and then a character that continues the number.
      {"00:00", "12.50", " 13 hrs 50 mins"},
      {"00:00", "123:4", " 123 hrs 0 mins"},
      {"00:00", "12e1:", " 120 hrs 1 mins"},
      {"00:00", "12E1:", " 120 hrs 1 mins"},
      // Hours still below 0 after the day's 24 are shown with their sign.
      {"99:00", "00:00", "-75 hrs 0 mins"},
      // A number beyond a 16-bit integer reads as 0.
      {"00:00", "99999", " 0 hrs 99 mins"},
      {"40000", "01:00", " 1 hrs 0 mins"},
  };
  for (const LengthCase& c : cases) {
    EXPECT_EQ(scanned_table(log_of(
                  {event(c.logon, "Jane on-line at 2400 baud"), event(c.logoff, "User off-line")})),
              "{ Jane}{2400 " + std::string(c.logon) + " for" + c.length + "}\n{}{}\n")
        << c.logon << " to " << c.logoff;
  }
}

TEST(Scan, MalformedEventLinesRecordWhatTheyHold) {
  const TableCase cases[] = {
      {"on-line at before column 25", log_of({">on-line at 2400 baud"}), "{ }{2400 at 24 for}\n"},
      {"logon without \" at \"", log_of({event("14:35", "Bob on-line at")}),
       "{ Bob}{ 14:35 for}\n"},
      {"logon without \" baud\"", log_of({event("14:35", "Bob on-line at 2400 bps")}),
       "{ Bob}{2400 bps 14:35 for}\n"},
      {"\" baud\" inside \" at \"", log_of({event("14:35", "Bob on-line at baud")}),
       "{ Bob}{ 14:35 for}\n"},
      {"transfer without a backslash", log_of({event("14:50", "Upload of NEWTOOL.ZIP")}),
       "{}{} U:[NEWTOOL.ZIP]\n"},
      {"transfer without a backslash ending in a blank", log_of({event("14:50", "Upload of ")}),
       "{}{}\n"},
      {"# after posted", log_of({event("14:41", "Message posted #5: hi")}), "{}{}\n"},
      {"# after deleted", log_of({event("14:41", "Message deleted #5")}), "{}{}\n"},
      // The header is searched too: the first "#" of the line, in column 20 here.
      {"# in the header before deleted", log_of({">  Jun 1514:41 Node#1  Message deleted"}),
       "{}{} M:[#1  Message  deleted]\n"},
  };
  for (const TableCase& c : cases) EXPECT_EQ(scanned_table(c.log), c.table) << c.what;
}

// What each record keeps for data output, one a line: [speed][logon time], "logon" when a
// logon line was met, and the minutes once the call ended ("on-line" for the current call).
std::string fields_of(const std::string& log) {
  Scanner scanner(log);
  scanner.scan();
  const CallTable& calls = scanner.calls;
  std::string out;
  for (std::size_t call = 1; call <= calls.current_index(); ++call) {
    out += "[" + std::string(calls.speed(call)) + "][" + std::string(calls.logon_time(call)) + "]";
    if (calls.has_logon_line(call)) out += " logon";
    out += calls.logged_off(call) ? " " + std::to_string(calls.minutes(call)) : " on-line";
    out += "\n";
  }
  return out;
}

// The speed and the logon time as taken, which splitting the call line at its first blank would
// not give back, and the call length in minutes after the borrow and the wrap past midnight.
TEST(Scan, TheSpeedTheLogonTimeAndTheMinutesOfEachCall) {
  const auto call = [](const char* logon, const char* logoff, const char* speed = "2400") {
    return log_of({event(logon, std::string("Jane on-line at ") + speed + " baud"),
                   event(logoff, "User off-line")});
  };
  const TableCase cases[] = {
      {"a plain call", call("14:35", "15:00"), "[2400][14:35] logon 25\n[][] on-line\n"},
      {"local", call("23:50", "00:10", "0"), "[local][23:50] logon 20\n[][] on-line\n"},
      {"still on-line", log_of({event("14:35", "Jane on-line at 2400 baud")}),
       "[2400][14:35] logon on-line\n"},
      {"a speed with blanks", log_of({event("14:35", "Bob on-line at 2400 bps")}),
       "[2400 bps][14:35] logon on-line\n"},
      {"a name holding \" at \"", log_of({event("14:35", "Pat at Home on-line at 2400 baud")}),
       "[Home on-line at 2400][14:35] logon on-line\n"},
      {"a logon time cut short by the line's end", log_of({">Xon-line at"}),
       "[][ at] logon on-line\n"},
      {"the second logon replaces the first",
       log_of({event("14:35", "Jane Doe on-line at 2400 baud"),
               event("14:40", "Bob on-line at 9600 baud"), event("15:00", "User off-line")}),
       "[9600][14:40] logon 20\n[][] on-line\n"},
      {"a logoff without a logon line measures from the previous logon",
       log_of({event("14:35", "Jane on-line at 2400 baud"), event("14:40", "User off-line"),
               event("15:00", "User off-line")}),
       "[2400][14:35] logon 5\n[][] 25\n[][] on-line\n"},
      {"a logoff before any logon measures from 00:00", log_of({event("01:30", "User off-line")}),
       "[][] 90\n[][] on-line\n"},
      {"a new-user line alone", log_of({event("14:35", "Name not in user file")}),
       "[][] on-line\n"},
      {"10:50 to 10:10 is the next day", call("10:50", "10:10"),
       "[2400][10:50] logon 1400\n[][] on-line\n"},
      {"hours still below 0", call("99:00", "00:00"), "[2400][99:00] logon -4500\n[][] on-line\n"},
      // Times of three digits and more give minutes beyond 16 bits.
      {"the most of 16 bits", call("00:00", "546 7"), "[2400][00:00] logon 32767\n[][] on-line\n"},
      {"one more", call("00:00", "546 8"), "[2400][00:00] logon 32768\n[][] on-line\n"},
      {"the least of 16 bits", call("570 8", "00:00"),
       "[2400][570 8] logon -32768\n[][] on-line\n"},
      {"an exponent", call("00:00", "9E3:0"), "[2400][00:00] logon 540000\n[][] on-line\n"},
  };
  for (const TableCase& c : cases) EXPECT_EQ(fields_of(c.log), c.table) << c.what;
}

TEST(Scan, EmptyEntriesAreNotStored) {
  EXPECT_EQ(scanned_table(log_of({
                event("14:50", "Upload of C:\\A.ZIP"),
                event("14:51", "Upload of C:\\F\\"),
                event("14:52", "Upload of C:\\B.ZIP"),
                event("14:53", "Download of D:\\"),
                ">DOS",
                event("14:55", "Running DOS program CHESS.EXE"),
            })),
            "{}{} U:[A.ZIP][B.ZIP] P:[Running DOS program CHESS.EXE]\n");
}

TEST(Scan, TenThousandCallsAndAHundredAndFiftyUploads) {
  std::vector<std::string> lines;
  for (int call = 1; call <= 10'000; ++call) {
    lines.push_back(event("10:00", "Caller " + std::to_string(call) + " on-line at 2400 baud"));
    const int uploads = call == 5'000 ? 150 : 1;
    for (int i = 1; i <= uploads; ++i) {
      lines.push_back(event("10:01", "Upload of C:\\UP\\F" + std::to_string(i) + ".ZIP"));
    }
    lines.push_back(event("10:30", "User off-line"));
  }
  Scanner scanner(log_of(lines));
  scanner.scan();
  const CallTable& calls = scanner.calls;
  ASSERT_EQ(calls.current_index(), 10'001u);
  EXPECT_EQ(calls.name_entry(1), " Caller 1");
  EXPECT_EQ(calls.name_entry(10'000), " Caller 10000");
  EXPECT_EQ(calls.call_line(10'000), "2400 10:00 for 0 hrs 30 mins");
  std::vector<std::string> uploads;
  calls.for_each_item(5'000, ItemList::uploads,
                      [&](std::string_view item) { uploads.emplace_back(item); });
  ASSERT_EQ(uploads.size(), 150u);
  EXPECT_EQ(uploads.front(), "F1.ZIP");
  EXPECT_EQ(uploads.back(), "F150.ZIP");
  EXPECT_EQ(describe(calls, 5'001), "{ Caller 5001}{2400 10:00 for 0 hrs 30 mins} U:[F1.ZIP]");
  EXPECT_EQ(describe(calls, 10'001), "{}{}");
}

// The operation count of a clean scan of `log`: the close is the last operation.
int operations_of(const std::string& log) {
  Scanner clean(log);
  clean.scan();
  return clean.host.plan.operations;
}

TEST(Scan, ProgressShowsEachNameAndWipesALongerOne) {
  // The failing close stops the scan before "done!", so the last name stays on the screen.
  const std::string log =
      log_of({event("14:35", "Jane Doe-Smithers on-line at 2400 baud"),
              event("14:36", "User off-line"), event("14:37", "Bob on-line at 2400 baud")});
  Scanner scanner(log, 4);
  scanner.host.plan.fail_at = operations_of(log);
  EXPECT_EQ(scanner.failure().number, error::path_file_access_error);
  EXPECT_EQ(scanner.whole_row(4), padded(std::string(kReading) + "(Bob)"));
  EXPECT_EQ(scanner.host.video_.last.column, 41);  // after the 15 blanks
}

TEST(Scan, ANameIsShownAsItsGlyphsAndNeverObeyed) {
  // Callers type names: a form feed, a cursor home, a bell, a tab, a line feed and the cursor
  // moves stay glyphs. The failing close leaves the name on the progress row.
  const std::string name =
      "Form\x0c\x0b\x07\t\n\x1c\x1d\x1e\x1f"
      "Feed";
  const std::string log = log_of({event("14:35", name + " on-line at 2400 baud")});
  Scanner scanner(log, 4);
  Console& console = scanner.console;
  console.place_cursor(2, 1);
  console.write("banner");
  console.place_cursor(4, 1);
  scanner.host.plan.fail_at = operations_of(log);
  scanner.failure();
  EXPECT_EQ(scanner.whole_row(2), padded("banner"));
  EXPECT_EQ(scanner.whole_row(4), padded(std::string(kReading) + "(" + name + ")"));
  EXPECT_EQ(scanner.host.video_.beeps, 0);
}

struct LongNameCase {
  std::size_t length;
  std::string progress_row;  // after "done!"
  std::string next_row;
};

TEST(Scan, LongNamesFollowTheConsoleFitRule) {
  const std::string name(80, 'N');
  const std::string dots(80, '.');
  const std::string done = std::string(kReading) + "done!" + std::string(30, ' ');
  const LongNameCase cases[] = {
      // The blanks start the next row.
      {44, padded(done + name.substr(0, 10) + ")"), std::string(15, ' ') + dots.substr(15)},
      // The name ends in column 80; the closing parenthesis starts the next row.
      {59, padded(done + name.substr(0, 25)), ")" + std::string(15, ' ') + dots.substr(16)},
      // The name starts the next row.
      {60, padded(done), name.substr(0, 60) + ")" + std::string(15, ' ') + dots.substr(76)},
  };
  for (const LongNameCase& c : cases) {
    Scanner scanner(log_of({event("14:35", name.substr(0, c.length) + " on-line at 2400 baud")}),
                    7);
    Console& console = scanner.console;
    console.place_cursor(8, 1);
    console.write(dots);
    console.place_cursor(7, 1);
    scanner.scan();
    EXPECT_EQ(scanner.whole_row(7), c.progress_row) << c.length;
    EXPECT_EQ(scanner.whole_row(8), c.next_row) << c.length;
  }
}

// The console as the four texts "(", the name, ")" and 15 blanks of each name in turn, each
// written by Console::write, leave it, after the scan's own start on `start_row` over a row of
// dots: its message, for BW.LOG or the `given` log's name, and the names right after it.
struct FourTexts {
  FakeHost host;
  Console console{host.video_, host.keyboard_};
  FourTexts(int start_row, const std::vector<std::string>& names, const std::string& given = {}) {
    console.place_cursor(start_row, 1);
    console.write(std::string(80, '.'));
    console.place_cursor(start_row, 1);
    console.set_colour(colour::light_red, colour::black);
    if (given.empty()) {
      console.write(kReading);
    } else {
      console.write("\xFE Reading ");
      console.write_glyphs(given);
      console.write("... ");
    }
    // Where the rest of the row can hold "done!" and its 30 blanks, before column 80.
    console.settle_cursor();
    if (console.write_column() > 45) console.line_end();
    const int row = console.cursor_row();
    const int column = console.write_column();
    // The name as glyphs, its control bytes too; the program's own texts by the console rules.
    for (const std::string& name : names) {
      console.place_cursor(row, column);
      console.write("(");
      console.write_glyphs(name);
      console.write(")");
      console.write(std::string(15, ' '));
    }
  }
};

void expect_same_console(const Scanner& scanner, const FourTexts& four, const std::string& label) {
  const Console& console = scanner.console;
  ASSERT_EQ(console.frame(), four.console.frame()) << label;
  ASSERT_EQ(scanner.host.video_.scrolled_off, four.host.video_.scrolled_off) << label;
}

std::vector<std::string> logons_of(const std::vector<std::string>& names) {
  std::vector<std::string> lines;
  for (const std::string& name : names)
    lines.push_back(event("14:35", name + " on-line at 2400 baud"));
  return lines;
}

// However the scan writes the names, the console ends as the four texts of each name would
// leave it: single names of every length up to and past the longest that fits the row with
// the rest, names holding control bytes (seven tabs take the blanks past the row's end), and
// runs of names, long after short, short after long (whose tail stays), ones that must go as
// four texts among the others, and more names than are held back at once; on a row of the
// window and on its last row. The scan is stopped at its close, before "done!" covers them.
TEST(Scan, TheProgressTextIsFourConsoleTexts) {
  std::vector<std::vector<std::string>> runs;
  for (std::size_t length = 0; length <= 61; ++length) runs.push_back({std::string(length, 'N')});
  for (const std::string& odd :
       {std::string("Tab\tby"), std::string("Bell\a"), std::string("Up\x1E"),
        std::string("\xFE\xB0\x7F\x1F"), std::string(42, 'N') + "\t", std::string(43, 'N') + "\x1C",
        std::string(7, '\t'), std::string("Home\x0B"), std::string("Clear\x0C")}) {
    runs.push_back({odd});
  }
  runs.push_back({std::string(40, 'A'), "Bo"});
  runs.push_back({"Bo", std::string(41, 'A'), std::string(42, 'C'), "Di"});
  runs.push_back({std::string(40, 'A'), std::string(50, 'B'), "Cy", std::string(43, 'D'), "E"});
  runs.push_back({std::string(30, 'A'), "Tab\tby", "Ed"});
  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i)
    many.push_back(
        std::string(static_cast<std::size_t>(i * 7 % 47), static_cast<char>('a' + i % 26)));
  runs.push_back(many);
  // A log named on the command line moves the names on: after a message that ends where BW.LOG's
  // does not, one that fills the row, and one that leaves the cursor waiting at row 24's end.
  const std::string givens[] = {"", "old/BW140691.LOG", std::string(56, 'p') + ".LOG",
                                std::string(62, 'p') + ".LOG"};
  for (const std::string& given : givens) {
    for (const std::vector<std::string>& names : runs) {
      for (const int start_row : {7, 24}) {
        const std::string log = log_of(logons_of(names));
        Scanner scanner(log, start_row, given);
        scanner.console.write(std::string(80, '.'));
        scanner.console.place_cursor(start_row, 1);
        scanner.host.plan.fail_at = operations_of(log);
        scanner.failure();
        std::string label = "[" + given + "] on row " + std::to_string(start_row) + ":";
        for (const std::string& name : names) label += " [" + name + "]";
        expect_same_console(scanner, FourTexts(start_row, names, given), label);
      }
    }
  }
}

// A scan that fails halfway leaves every name it met on the console, for the error report to
// follow: the names stand in the log's first block, a read after it fails.
TEST(Scan, AFailingReadFindsTheNamesMetShown) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("Caller " + std::to_string(i));
  std::vector<std::string> lines = logons_of(names);
  lines.insert(lines.end(), 3'000, std::string(60, 'x'));  // past two blocks of 64 KiB
  const std::string log = log_of(lines);
  ASSERT_GT(operations_of(log), 6);  // open, identity, size, three reads or more, close
  Scanner failing(log, 7);
  failing.console.write(std::string(80, '.'));
  failing.console.place_cursor(7, 1);
  failing.host.plan.fail_at = 5;  // the read after the open's
  failing.host.plan.fail_with = Status::device(device_code::read_fault);
  EXPECT_EQ(failing.failure().number, error::disk_media_error);
  expect_same_console(failing, FourTexts(7, names), "a failing read");
}

TEST(Scan, TheProgressRowKeepsItsNumberWhenTheScreenScrolls) {
  const std::string name(60, 'N');
  Scanner scanner(log_of({event("14:35", name + " on-line at 2400 baud")}), 24);
  scanner.scan();
  // The name scrolled the screen, "done!" went to row 24, and its line end scrolled again.
  EXPECT_EQ(scanner.whole_row(22), padded(std::string(kReading) + "("));
  EXPECT_EQ(scanner.whole_row(23),
            padded(name.substr(0, 20) + "done!" + std::string(30, ' ') + name.substr(55) + ")"));
  EXPECT_EQ(scanner.whole_row(24), padded(""));
}

// A log that the command line names is shown by its name as given, in code page 437 and as
// glyphs, or as standard input; the callers' names and "done!" follow right after the message,
// or at the start of the next row when the rest of the row cannot hold "done!" and its blanks.
TEST(Scan, ALogNamedOnTheCommandLineIsShownAsGivenWithTheCallersRightAfterIt) {
  const std::string log = log_of({event("09:12", "Ada Quill on-line at 2400 baud")});
  const std::string reading = "\xFE Reading ";
  const struct {
    std::string given;
    std::string shown;  // the name on the console
    bool next_row;      // the names and "done!" begin the next row
  } cases[] = {
      {"old/BW140691.LOG", "old/BW140691.LOG", false},
      {"-", "standard input", false},
      {"a\x0c\x07"
       "b.log",
       "a\x0c\x07"
       "b.log",
       false},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba.log",  // Łódź.log: two letters that code page 437 lacks
       "?\xA2"
       "d?.log",
       false},
      {std::string(26, 'p') + ".log", std::string(26, 'p') + ".log", false},  // column 45
      {std::string(27, 'p') + ".log", std::string(27, 'p') + ".log", true},
      {std::string(62, 'p') + ".LOG", std::string(62, 'p') + ".LOG", false},  // fills the row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string message = reading + c.shown + "... ";
    // The message's row and the one after it, while the log is read and once it is done.
    std::string read_rows[2] = {message + "(Ada Quill)", ""};
    std::string done_rows[2] = {message + "done!", ""};
    // A message that fills its row leaves the cursor on the next row too.
    if (c.next_row || message.size() == 80) {
      read_rows[0] = done_rows[0] = message;
      read_rows[1] = "(Ada Quill)";
      done_rows[1] = "done!";
    }
    for (std::string& row : read_rows) row.erase(row.find_last_not_of(' ') + 1);
    for (std::string& row : done_rows) row.erase(row.find_last_not_of(' ') + 1);
    Scanner shown(log, 3, c.given);
    shown.host.plan.fail_at = operations_of(log);  // the close: the name stays on the row
    shown.failure();
    EXPECT_EQ(shown.row(3), read_rows[0]);
    EXPECT_EQ(shown.row(4), read_rows[1]);
    EXPECT_EQ(shown.host.video_.beeps, 0);
    Scanner done(log, 3, c.given);
    done.scan();
    EXPECT_EQ(done.row(3), done_rows[0]);
    EXPECT_EQ(done.row(4), done_rows[1]);
    EXPECT_EQ(done.screen().row, done_rows[1].empty() ? 4 : 5) << "the line ended";
    EXPECT_EQ(table_of(done.calls), scanned_table(log));
  }
}

TEST(Scan, FailuresEndTheScan) {
  Scanner missing("");
  missing.host.files_.files.clear();
  const Failure not_found = missing.failure();
  EXPECT_EQ(not_found.number, error::file_not_found);
  EXPECT_EQ(missing.whole_row(3), padded(std::string(kReading)));

  Scanner refused("");
  refused.host.files_.refuse["BW.LOG"] = Status::system(system_code::access_denied);
  EXPECT_EQ(refused.failure().number, error::path_file_access_error);

  // A read that fails in the middle of a log of several blocks.
  std::vector<std::string> lines;
  for (int call = 1; call <= 3'000; ++call) {
    lines.push_back(event("10:00", "Caller " + std::to_string(call) + " on-line at 2400 baud"));
    lines.push_back(event("10:30", "User off-line"));
  }
  const std::string log = log_of(lines);
  Scanner failing(log);
  failing.host.plan.fail_at = operations_of(log) - 2;  // a read before the last one
  failing.host.plan.fail_with = Status::device(device_code::read_fault);
  const Failure read_fault = failing.failure();
  EXPECT_EQ(read_fault.number, error::disk_media_error);
  EXPECT_NE(read_fault.where.value(), not_found.where.value());
  EXPECT_GT(failing.calls.current_index(), 1u);
  EXPECT_LT(failing.calls.current_index(), 3'001u);
}

}  // namespace
}  // namespace bw
