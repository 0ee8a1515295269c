#include "channels/report_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "failure_number.h"
#include "fake_host.h"

namespace bw {
namespace {

using testing::failure_number;

using platform::SerialPort;
using testing::FakeHost;
namespace ps = platform::printer_status;

class ReportChannelTest : public ::testing::Test {
 protected:
  FakeHost host;
  Console console{host.video_, host.keyboard_};
  ReportChannel channel{host, console};

  const std::string& file(const std::string& name) { return host.files_.files.at(name); }
  const std::string& printed(int port = 1) { return host.printers_[port - 1].printed; }
  std::string screen_row(int row) {
    std::string text = testing::row_text(console.frame(), row);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

// --- opening ---

TEST_F(ReportChannelTest, DeviceNamesAreKnownByTheirFirstFiveCharactersAfterUpperCasing) {
  enum class Goes { file, screen, printer1, printer2, printer3, serial1, serial2, nowhere };
  const std::pair<std::string, Goes> cases[] = {
      {"scrn:", Goes::screen},   {"SCRN:MORE", Goes::screen}, {"lpt1:", Goes::printer1},
      {"LPT2:", Goes::printer2}, {"Lpt3:x", Goes::printer3},  {"null:", Goes::nowhere},
      {"COM1:", Goes::serial1},  {"com2:", Goes::serial2},    {"SCRN", Goes::file},
      {"LPT4:", Goes::file},     {"report.txt", Goes::file},
  };
  for (const auto& [name, goes] : cases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    out.open_output(name);
    out.write_text("AB");
    out.line_end();

    std::string where_it_went;
    if (!fresh.files_.files.empty()) where_it_went += "file ";
    if (testing::row_text(screen.frame(), 1).starts_with("AB")) where_it_went += "screen ";
    for (int port = 1; port <= 3; ++port) {
      if (!fresh.printers_[port - 1].printed.empty())
        where_it_went += "printer" + std::to_string(port) + " ";
    }
    for (int port = 1; port <= 2; ++port) {
      if (!fresh.serials_[port - 1].sent.empty())
        where_it_went += "serial" + std::to_string(port) + " ";
    }
    const char* expected[] = {"file ",     "screen ",  "printer1 ", "printer2 ",
                              "printer3 ", "serial1 ", "serial2 ",  ""};
    EXPECT_EQ(where_it_went, expected[static_cast<int>(goes)]) << name;
  }
}

TEST_F(ReportChannelTest, AFileNameIsUpperCasedCutTo255CharactersAndAnOldFileEmptied) {
  host.files_.files["SUMMARY.TXT"] = "yesterday's report";
  channel.open_output("summary.txt");
  EXPECT_EQ(file("SUMMARY.TXT"), "");
  channel.close_quietly();

  const std::string long_name(300, 'x');
  channel.open_output(long_name);
  EXPECT_TRUE(host.files_.files.count(std::string(255, 'X')));
}

TEST_F(ReportChannelTest, OpeningFailures) {
  host.files_.refuse["NO\\SUCH\\DIR.TXT"] = Status::system(system_code::path_not_found);
  host.files_.refuse["LOCKED.TXT"] = Status::system(system_code::access_denied);
  host.files_.refuse["FLOPPY.TXT"] = Status::device(device_code::write_protected);
  struct Case {
    std::string name;
    int number;
  };
  const Case cases[] = {
      {"", error::bad_file_name},
      {"no\\such\\dir.txt", error::path_not_found},
      {"locked.txt", error::path_file_access_error},
      {"floppy.txt", error::disk_write_protected},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_number([&] { channel.open_output(c.name); }), c.number) << c.name;
    EXPECT_FALSE(channel.is_open());
  }
  channel.open_output("NULL:");
  EXPECT_EQ(failure_number([&] { channel.open_output("NULL:"); }), error::file_already_open);
}

TEST_F(ReportChannelTest, TheKeyboardTakesNoOutputAtAll) {
  channel.open_output("KYBD:");
  const std::function<void()> operations[] = {
      [&] { channel.write_text("A"); },      [&] { channel.write_text(""); },
      [&] { channel.line_end(); },           [&] { channel.write_number(3); },
      [&] { channel.advance_to_column(1); }, [&] { channel.advance_to_zone(); },
  };
  for (const auto& operation : operations)
    EXPECT_EQ(failure_number(operation), error::bad_file_mode);
}

TEST_F(ReportChannelTest, TheNullDeviceDropsEverythingAndStaysAtColumnOne) {
  channel.open_output("NULL:");
  channel.write_text("ADVENT.ZIP");
  EXPECT_EQ(channel.write_position(), 1);
  channel.advance_to_column(30);  // the position can never get there: the advance still ends
  channel.advance_to_zone();
  channel.line_end();
  EXPECT_EQ(channel.write_position(), 1);
  EXPECT_TRUE(host.files_.files.empty());
  EXPECT_EQ(testing::screen_text(console.frame()).find_first_not_of('\n'), std::string::npos);
}

// --- files ---

TEST_F(ReportChannelTest, AFileGetsEachTextInOneWriteCrLfLineEndsAndNoLineWidth) {
  channel.open_output("R.TXT");
  const std::string long_text(100, 'x');
  const int before = host.plan.operations;
  channel.write_text(long_text);
  channel.write_number(14);
  EXPECT_EQ(host.plan.operations - before, 2);
  EXPECT_EQ(channel.write_position(), 105);
  channel.line_end();
  EXPECT_EQ(channel.write_position(), 1);
  EXPECT_EQ(file("R.TXT"), long_text + " 14 \r\n");
}

TEST_F(ReportChannelTest, AFullDiskIs61AndTheFileKeepsWhatFitted) {
  host.files_.capacity = 6;
  channel.open_output("R.TXT");
  channel.write_text("ABCD");
  EXPECT_EQ(failure_number([&] { channel.write_text("EFGH"); }), error::disk_full);
  EXPECT_EQ(file("R.TXT"), "ABCDEF");
}

TEST_F(ReportChannelTest, AFailedFileWriteGoesThroughTheSystemTables) {
  channel.open_output("R.TXT");
  host.plan.fail_at = host.plan.operations + 1;
  host.plan.fail_with = Status::device(device_code::not_ready);
  EXPECT_EQ(failure_number([&] { channel.line_end(); }), error::disk_not_ready);
}

// --- printer ports ---

TEST_F(ReportChannelTest, PrinterFitRuleAndAutomaticLineEnd) {
  channel.open_output("LPT1:");
  channel.write_text(std::string(75, 'a'));
  channel.write_text("0123456789");  // would end in column 85: a new line first
  EXPECT_EQ(printed(), std::string(75, 'a') + "\r\n0123456789");
  EXPECT_EQ(channel.write_position(), 11);

  channel.line_end();
  host.printers_[0].printed.clear();
  channel.write_text(std::string(90, 'b'));  // longer than a line: never moved, it wraps
  EXPECT_EQ(printed(), std::string(80, 'b') + "\r\n" + std::string(10, 'b'));

  channel.line_end();
  host.printers_[0].printed.clear();
  channel.write_text(std::string(80, 'c'));  // fills the line: the printer ends it at once
  channel.line_end();
  EXPECT_EQ(printed(), std::string(80, 'c') + "\r\n\r\n");
}

TEST_F(ReportChannelTest, ControlBytesArePrintedAndCountAsColumns) {
  channel.open_output("LPT1:");
  channel.write_text("\t\x0C");
  EXPECT_EQ(printed(), "\t\x0C");
  EXPECT_EQ(channel.write_position(), 3);
}

TEST_F(ReportChannelTest, APrinterStatusFailsAtTheFirstRefusedByte) {
  const std::pair<std::uint8_t, int> cases[] = {
      {ps::out_of_paper, error::out_of_paper},
      {ps::io_error, error::device_io_error},
      {ps::time_out, error::device_time_out},
      {ps::out_of_paper | ps::io_error, error::out_of_paper},
      {ps::io_error | ps::time_out, error::device_io_error},
  };
  for (const auto& [status, number] : cases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    fresh.printers_[0].status_at[3] = status;
    out.open_output("LPT1:");  // opening tests nothing
    EXPECT_EQ(failure_number([&] { out.write_text("ABCDE"); }), number) << int(status);
    EXPECT_EQ(fresh.printers_[0].printed, "AB");
    // The end of the failed run lets the printer go without waiting for it.
    out.close_quietly();
    EXPECT_EQ(fresh.printers_[0].abandons, 1);
  }
}

// Texts and line ends that meet every part of the rule: the fit rule (for a text of a whole
// line too), a text longer than a line, a text that fills one, a line end right after, a lone
// CR among the text's own bytes.
const std::vector<std::string> kPrinterScript = {
    std::string(75, 'a'),
    "0123456789",
    "\n",
    std::string(90, 'b'),
    "\n",
    std::string(80, 'c'),
    "\n",
    "x",
    "\r\n\x0c",
    std::string(79, 'd'),
    "ef",
    std::string(80, 'f'),
    "",
    "\n",
    std::string(160, 'g'),
    "hij",
};

// Plays the script on a channel: "\n" alone is a line end, anything else a text.
void play(ReportChannel& out, const std::vector<std::string>& script) {
  for (const std::string& step : script) {
    if (step == "\n") {
      out.line_end(Location(4711));
    } else {
      out.write_text(step, Location(4711));
    }
  }
}

// What the script prints, piece by piece, written out by hand: kLineEnd is a line end the
// channel sends (the script's own or one the rule adds); every other piece is bytes of texts,
// each a column.
const std::string kLineEnd = "\r\n";
const std::vector<std::string> kPrinted = {
    std::string(75, 'a'),
    kLineEnd,  // ten digits do not fit after 75 columns
    "0123456789",
    kLineEnd,
    std::string(80, 'b'),
    kLineEnd,  // a text longer than a line: each full line ends itself
    std::string(10, 'b'),
    kLineEnd,
    std::string(80, 'c'),
    kLineEnd,  // a text that fills the line ends it
    kLineEnd,  // and the script's line end after it is an empty line
    "x",
    "\r\n\x0c",
    kLineEnd,  // the text's own bytes are 3 columns: 79 no longer fit
    std::string(79, 'd'),
    kLineEnd,  // nor do 2 after 79
    "ef",
    kLineEnd,  // a text of a whole line starts anew too
    std::string(80, 'f'),
    kLineEnd,
    kLineEnd,
    std::string(80, 'g'),
    kLineEnd,
    std::string(80, 'g'),
    kLineEnd,
    "hij",
};

std::string whole_printed_output() {
  std::string whole;
  for (const std::string& piece : kPrinted) whole += piece;
  return whole;
}

// The column count once the port has taken the first `taken` bytes of the output: the text
// bytes since the last line end it took whole; one cut after its CR leaves the count as it was.
int columns_after(std::size_t taken) {
  int columns = 0;
  for (const std::string& piece : kPrinted) {
    const std::size_t took = std::min(taken, piece.size());
    taken -= took;
    if (piece != kLineEnd) {
      columns += static_cast<int>(took);
    } else if (took == kLineEnd.size()) {
      columns = 0;
    }
  }
  return columns;
}

TEST_F(ReportChannelTest, EachPrinterTextIsOneWriteOfTheBytesTheRuleLaysOut) {
  channel.open_output("LPT1:");
  play(channel, kPrinterScript);
  EXPECT_EQ(printed(), whole_printed_output());
  EXPECT_EQ(channel.write_position(), 4);  // after "hij"
  // The empty text sends nothing.
  EXPECT_EQ(host.printers_[0].writes, static_cast<int>(kPrinterScript.size()) - 1);
}

// Whatever byte the port refuses, the outcome is the one of a port that took the bytes one at a
// time: those before it printed, the column count where they left it, the refusal's error.
TEST_F(ReportChannelTest, APrinterThatStopsTakingBytesAnywhereFailsAtThatByte) {
  const std::string whole = whole_printed_output();
  const std::pair<std::uint8_t, int> refusals[] = {
      {ps::out_of_paper, error::out_of_paper},
      {ps::io_error | ps::time_out, error::device_io_error},
      {ps::time_out, error::device_time_out},
  };
  for (std::size_t refused = 1; refused <= whole.size(); ++refused) {
    for (const auto& [status, number] : refusals) {
      FakeHost fresh;
      Console screen(fresh.video_, fresh.keyboard_);
      ReportChannel out(fresh, screen);
      fresh.printers_[0].status_at[static_cast<int>(refused)] = status;
      out.open_output("LPT1:");
      SCOPED_TRACE("byte " + std::to_string(refused) + " " + std::to_string(status));
      const Failure failure = testing::failure_of([&] { play(out, kPrinterScript); });
      EXPECT_EQ(failure.number, number);
      EXPECT_EQ(failure.where.value(), 4711);
      EXPECT_EQ(fresh.printers_[0].printed, whole.substr(0, refused - 1));
      EXPECT_EQ(out.write_position(), columns_after(refused - 1) + 1);
    }
  }
}

TEST_F(ReportChannelTest, APortKeepsItsColumnCountAcrossOpensAndEachPortHasItsOwn) {
  channel.open_output("LPT1:");
  channel.write_text(std::string(70, 'a'));
  channel.close_quietly();
  EXPECT_EQ(printed(), std::string(70, 'a'));  // closing sends nothing

  channel.open_output("LPT2:");
  channel.write_text(std::string(20, 'b'));
  EXPECT_EQ(printed(2), std::string(20, 'b'));
  channel.close_quietly();

  channel.open_output("LPT1:");
  EXPECT_EQ(channel.write_position(), 71);
  channel.write_text(std::string(20, 'c'));
  EXPECT_EQ(printed(), std::string(70, 'a') + "\r\n" + std::string(20, 'c'));
}

// --- serial ports ---

TEST_F(ReportChannelTest, SerialSettingsAfterTheDeviceName) {
  struct Case {
    std::string name;
    long baud;
    char parity;
    int data_bits;
    int stop_bits;
  };
  const Case cases[] = {
      {"COM1:", 9600, 'N', 8, 1},           {"COM1:2400", 2400, 'N', 8, 1},
      {"com2:1200,e,7,2", 1200, 'E', 7, 2}, {"COM1:,O", 9600, 'O', 8, 1},
      {"COM1:300,,,2", 300, 'N', 8, 2},     {"COM2:9600,N,8,1", 9600, 'N', 8, 1},
  };
  for (const auto& c : cases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    out.open_output(c.name);
    const auto& port = fresh.serials_[c.name[3] - '1'];
    ASSERT_TRUE(port.opened_with) << c.name;
    EXPECT_EQ(port.opened_with->baud, c.baud) << c.name;
    EXPECT_EQ(port.opened_with->parity, c.parity) << c.name;
    EXPECT_EQ(port.opened_with->data_bits, c.data_bits) << c.name;
    EXPECT_EQ(port.opened_with->stop_bits, c.stop_bits) << c.name;
  }
  for (const std::string bad : {"COM1:9601", "COM1:FAST", "COM1:9600,X", "COM1:9600,N,9",
                                "COM1:9600,N,8,3", "COM1:9600,N,8,1,", "COM1: 9600"}) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    EXPECT_EQ(failure_number([&] { out.open_output(bad); }), error::bad_file_name) << bad;
    EXPECT_FALSE(fresh.serials_[0].opened_with) << bad;
  }
}

TEST_F(ReportChannelTest, APrinterWhoseCaptureFileIsRefusedAtTheOpenPrintsNothing) {
  host.printers_[1].open_status = Status::system(system_code::access_denied);
  EXPECT_EQ(failure_number([&] { channel.open_output("LPT2:"); }), error::path_file_access_error);
  EXPECT_FALSE(channel.is_open());
  EXPECT_EQ(printed(2), "");
}

TEST_F(ReportChannelTest, SerialPortFailuresAndLineEnds) {
  host.serials_[0].open_result = SerialPort::Result::not_fitted;
  EXPECT_EQ(failure_number([&] { channel.open_output("COM1:"); }), error::device_unavailable);
  host.serials_[0].open_result = SerialPort::Result::time_out;
  EXPECT_EQ(failure_number([&] { channel.open_output("COM1:"); }), error::device_time_out);
  host.serials_[0].open_result = SerialPort::Result::refused;  // its host file is the log
  EXPECT_EQ(failure_number([&] { channel.open_output("COM1:"); }), error::path_file_access_error);
  EXPECT_FALSE(channel.is_open());

  channel.open_output("COM2:");
  channel.write_text(std::string(90, 'x'));
  channel.line_end();
  EXPECT_EQ(host.serials_[1].sent, std::string(90, 'x') + "\r\n");
  host.serials_[1].send_result = SerialPort::Result::time_out;
  EXPECT_EQ(failure_number([&] { channel.write_text("y"); }), error::device_time_out);
  channel.close_quietly();
  EXPECT_TRUE(host.serials_[1].closed);
}

// --- advances ---

TEST_F(ReportChannelTest, AdvanceToColumnInAFile) {
  struct Case {
    int from;
    int column;
    std::string written;
    int writes;
  };
  const Case cases[] = {
      {1, 1, "", 0},
      {7, 7, "", 0},
      {3, 7, "    ", 1},
      {10, 7, "\r\n      ", 2},
      {5, 0, "\r\n", 1},  // out of range acts as 1
      {5, 257, "\r\n", 1},
      {1, 40, std::string(39, ' '), 3},  // 16 + 16 + 7
      {1, 256, std::string(255, ' '), 16},
  };
  for (const auto& c : cases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    out.open_output("R.TXT");
    out.write_text(std::string(c.from - 1, '.'));
    const int before = fresh.plan.operations;
    out.advance_to_column(c.column);
    const std::string& data = fresh.files_.files.at("R.TXT");
    EXPECT_EQ(data.substr(c.from - 1), c.written) << c.from << " to " << c.column;
    EXPECT_EQ(fresh.plan.operations - before, c.writes) << c.from << " to " << c.column;
  }
}

TEST_F(ReportChannelTest, AdvanceToAColumnPastThePrinterLineEnds) {
  channel.open_output("LPT1:");
  channel.write_text(std::string(70, 'a'));
  channel.advance_to_column(100);  // 29 blanks: 16 open a new line, 13 follow
  EXPECT_EQ(printed(), std::string(70, 'a') + "\r\n" + std::string(29, ' '));
}

// Items written one after another, each followed by a zone advance: where each one stands.
struct ZoneCase {
  int length;
  std::vector<std::pair<int, int>> on_80_columns;  // (line from 0, column) of items 1..7
};

const ZoneCase kZoneCases[] = {
    {12, {{0, 1}, {0, 15}, {0, 29}, {0, 43}, {0, 57}, {1, 1}, {1, 15}}},
    {10, {{0, 1}, {0, 15}, {0, 29}, {0, 43}, {0, 57}, {0, 71}, {1, 15}}},
    {8, {{0, 1}, {0, 15}, {0, 29}, {0, 43}, {0, 57}, {0, 71}, {1, 7}}},
};

std::string zone_item(int index, int length) {
  return std::string(length, static_cast<char>('A' + index));
}

// (line from 0, column) of each item in CR LF separated output.
std::vector<std::pair<int, int>> item_places(const std::vector<std::string>& lines, int length) {
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < 7; ++i) {
    for (int line = 0; line < static_cast<int>(lines.size()); ++line) {
      const auto at = lines[line].find(zone_item(i, length));
      if (at != std::string::npos) {
        places.emplace_back(line, static_cast<int>(at) + 1);
        break;
      }
    }
  }
  return places;
}

std::vector<std::string> crlf_lines(const std::string& data) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = data.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(data.substr(start, end - start));
  }
  lines.push_back(data.substr(start));
  return lines;
}

// Seven items of one length, each followed by an advance to the next print zone.
void write_zone_items(ReportChannel& out, int length) {
  for (int i = 0; i < 7; ++i) {
    out.write_text(zone_item(i, length));
    out.advance_to_zone();
  }
}

TEST_F(ReportChannelTest, PrintZonesInAFileStayOnOneLine) {
  for (const auto& c : kZoneCases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    out.open_output("R.TXT");
    write_zone_items(out, c.length);
    const auto places = item_places(crlf_lines(fresh.files_.files.at("R.TXT")), c.length);
    const std::vector<std::pair<int, int>> one_line = {{0, 1},  {0, 15}, {0, 29}, {0, 43},
                                                       {0, 57}, {0, 71}, {0, 85}};
    EXPECT_EQ(places, one_line) << c.length;
  }
}

TEST_F(ReportChannelTest, PrintZonesOnThePrinterFollowTheFitRule) {
  for (const auto& c : kZoneCases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    out.open_output("LPT1:");
    write_zone_items(out, c.length);
    EXPECT_EQ(item_places(crlf_lines(fresh.printers_[0].printed), c.length), c.on_80_columns)
        << c.length;
  }
}

TEST_F(ReportChannelTest, PrintZonesOnTheScreenFollowTheFitRule) {
  for (const auto& c : kZoneCases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(fresh, screen);
    out.open_output("SCRN:");
    write_zone_items(out, c.length);
    const std::vector<std::string> rows = {testing::row_text(screen.frame(), 1),
                                           testing::row_text(screen.frame(), 2)};
    EXPECT_EQ(item_places(rows, c.length), c.on_80_columns) << c.length;
  }
}

TEST_F(ReportChannelTest, ZoneAdvanceEdges) {
  channel.open_output("R.TXT");
  channel.advance_to_zone();  // at column 1: a whole zone
  EXPECT_EQ(channel.write_position(), 15);
  channel.write_text("FOURTEEN.CHARS");
  channel.advance_to_zone();  // exactly at the next zone: a whole zone again
  channel.write_text("X");
  EXPECT_EQ(file("R.TXT"), std::string(14, ' ') + "FOURTEEN.CHARS" + std::string(14, ' ') + "X");
}

// --- screen ---

TEST_F(ReportChannelTest, OnTheScreenAFullLastRowLeavesThePositionAtColumnOne) {
  host.video_.start = {24, 1};
  Console bottom(host.video_, host.keyboard_);
  ReportChannel out(host, bottom);
  out.open_output("SCRN:");
  out.write_text(std::string(80, 'a'));
  EXPECT_EQ(out.write_position(), 1);
  out.advance_to_zone();
  out.write_text("NEXT");
  EXPECT_EQ(testing::row_text(bottom.frame(), 23), std::string(80, 'a'));
  EXPECT_EQ(testing::row_text(bottom.frame(), 24).substr(0, 18), std::string(14, ' ') + "NEXT");
}

TEST_F(ReportChannelTest, OnTheScreenTextIsShownAsGlyphsAndCountedOneColumnEach) {
  channel.open_output("SCRN:");
  const std::string text = "Msg \x0c\x0b\x07\t\n\r\x1c\x1d\x1e\x1f";
  channel.write_text(text);
  EXPECT_EQ(channel.write_position(), 1 + static_cast<int>(text.size()));
  channel.advance_to_column(40);
  channel.write_text("second");
  EXPECT_EQ(testing::row_text(console.frame(), 1),
            text + std::string(39 - text.size(), ' ') + "second" + std::string(35, ' '));
  EXPECT_EQ(host.video_.beeps, 0);
}

// --- closing ---

TEST_F(ReportChannelTest, ClosingAFileIgnoresAFailure) {
  channel.open_output("R.TXT");
  channel.write_text("kept");
  host.plan.fail_at = host.plan.operations + 1;
  channel.close_quietly();
  EXPECT_FALSE(channel.is_open());
  EXPECT_EQ(host.files_.open_handles(), 0);
  EXPECT_EQ(file("R.TXT"), "kept");
  channel.close_quietly();  // nothing left to close
}

}  // namespace
}  // namespace bw
