#include "channels/report_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "failure_number.h"
#include "fake_host.h"
#include "report_channel_fixture.h"
#include "texts.h"

namespace bw {
namespace {

using testing::ChannelOnAFakeHost;
using testing::crlf_lines;
using testing::failure_number;

using ReportChannelTest = testing::ReportChannelFixture;

// --- opening ---

// Where a line of text written on the channel went, as the host holds it: "file", "screen",
// "printer N", "serial N", or "nowhere".
std::string where_it_went(ChannelOnAFakeHost& parts) {
  std::string where;
  const auto add = [&](const std::string& place) { where += (where.empty() ? "" : " ") + place; };
  if (!parts.host.files_.files.empty()) add("file");
  if (parts.screen_row(1).starts_with("AB")) add("screen");
  for (int port = 1; port <= 3; ++port) {
    if (!parts.printed(port).empty()) add("printer " + std::to_string(port));
  }
  for (int port = 1; port <= 2; ++port) {
    if (!parts.host.serials_[port - 1].sent.empty()) add("serial " + std::to_string(port));
  }
  return where.empty() ? "nowhere" : where;
}

// The names are taken as the command line hands them over, upper-cased already: a device name
// in other letters is a file's.
TEST_F(ReportChannelTest, DeviceNamesAreKnownByTheirFirstFiveCharactersAsGiven) {
  const std::pair<std::string, std::string> cases[] = {
      {"SCRN:", "screen"},
      {"SCRN:MORE", "screen"},
      {"LPT1:", "printer 1"},
      {"LPT2:", "printer 2"},
      {"LPT3:x", "printer 3"},
      {"NULL:", "nowhere"},
      {"COM1:", "serial 1"},
      {"COM2:", "serial 2"},
      {"SCRN", "file"},
      {"LPT4:", "file"},
      {"report.txt", "file"},
      {"scrn:", "file"},
      {"lpt1:", "file"},
      {"Lpt3:x", "file"},
      {"null:", "file"},
      {"com2:", "file"},
      {"LPT0:", "file"},
      {"COM3:", "file"},
      // The colon is part of the device's name: without it a name is a file's.
      {"LPT1.TXT", "file"},
      {"COM2X", "file"},
      {"NULL.TXT", "file"},
  };
  for (const auto& [name, goes] : cases) {
    ChannelOnAFakeHost fresh;  // a host for each name: where the line went is all it holds
    fresh.channel.open_output(name);
    fresh.channel.write_text("AB");
    fresh.channel.line_end();
    EXPECT_EQ(where_it_went(fresh), goes) << name;
    // Known before the open, as the console must know it: the file that the name makes.
    EXPECT_EQ(report_file_name(name), goes == "file" ? name : "") << name;
  }
}

TEST_F(ReportChannelTest, AFileNameIsTakenAsGivenCutTo255CharactersAndAnOldFileEmptied) {
  host.files_.files["summary.txt"] = "yesterday's report";
  channel.open_output("summary.txt");
  EXPECT_EQ(file("summary.txt"), "");
  EXPECT_FALSE(host.files_.files.count("SUMMARY.TXT"));
  channel.close_quietly();

  const std::string long_name(300, 'x');
  channel.open_output(long_name);
  EXPECT_TRUE(host.files_.files.count(std::string(255, 'x')));
  EXPECT_EQ(report_file_name(long_name), std::string(255, 'x'));
  EXPECT_EQ(report_file_name(""), "");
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
      {"NO\\SUCH\\DIR.TXT", error::path_not_found},
      {"LOCKED.TXT", error::path_file_access_error},
      {"FLOPPY.TXT", error::disk_write_protected},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_number([&] { channel.open_output(c.name); }), c.number) << c.name;
    EXPECT_FALSE(channel.is_open());
  }
  channel.open_output("NULL:");
  EXPECT_EQ(failure_number([&] { channel.open_output("NULL:"); }), error::file_already_open);
}

// The location defaults to the caller's line whether or not the caller gives words for no name.
TEST_F(ReportChannelTest, AFailedOpenStandsAtTheCallersLine) {
  const Failure alone = testing::failure_of([&] { channel.open_output(""); });
  const int alone_line = __LINE__ - 1;
  const Failure told =
      testing::failure_of([&] { channel.open_output("", Hint::fixed("no name")); });
  const int told_line = __LINE__ - 1;
  EXPECT_EQ(alone.where.value(), alone_line);
  EXPECT_EQ(told.where.value(), told_line);
  EXPECT_EQ(told.hint.words(), "no name");
}

// --- printer ports ---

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
    channel.open_output("R.TXT");  // opened anew, the file is empty and the column 1
    channel.write_text(std::string(static_cast<std::size_t>(c.from - 1), '.'));
    const int before = host.plan.operations;
    channel.advance_to_column(c.column);
    EXPECT_EQ(file("R.TXT").substr(static_cast<std::size_t>(c.from - 1)), c.written)
        << c.from << " to " << c.column;
    EXPECT_EQ(host.plan.operations - before, c.writes) << c.from << " to " << c.column;
    channel.close_quietly();
  }
}

TEST_F(ReportChannelTest, AdvanceToAColumnPastThePrinterLineEnds) {
  channel.open_output("LPT1:");
  channel.write_text(std::string(70, 'a'));
  channel.advance_to_column(100);  // 29 blanks: 16 open a new line, 13 follow
  EXPECT_EQ(printed(), std::string(70, 'a') + "\r\n" + std::string(29, ' '));
}

// Seven items of one length, A to G, each followed by an advance to the next print zone.
std::string zone_item(int index, int length) {
  return std::string(static_cast<std::size_t>(length), static_cast<char>('A' + index));
}

void write_zone_items(ReportChannel& out, int length) {
  for (int i = 0; i < 7; ++i) {
    out.write_text(zone_item(i, length));
    out.advance_to_zone();
  }
}

// Where the items stand: each one's letter and the column it starts at, a line's items apart
// from the next line's by " | ".
std::string zone_places(const std::vector<std::string>& lines, int length) {
  std::string places;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    if (line > 0) places += " |";
    for (int i = 0; i < 7; ++i) {
      const auto at = lines[line].find(zone_item(i, length));
      if (at != std::string::npos) places += ' ' + zone_item(i, 1) + std::to_string(at + 1);
    }
  }
  return places.substr(places.starts_with(' ') ? 1 : 0);
}

// The lines that a device shows: a file's and a printer's by their CR LFs, the screen's first two
// rows.
std::vector<std::string> lines_shown(ChannelOnAFakeHost& parts, const std::string& device) {
  if (device == "R.TXT") return crlf_lines(parts.file("R.TXT"));
  if (device == "LPT1:") return crlf_lines(parts.printed());
  return {parts.screen_row(1), parts.screen_row(2)};
}

// A file has no line width. On the printer and the screen a text that does not fit, an item or
// the blanks of an advance, starts a new line, and a line that an item fills ends with it.
TEST_F(ReportChannelTest, PrintZonesStayOnOneLineInAFileAndFollowTheFitRuleElsewhere) {
  const struct {
    std::string device;
    int length;
    std::string places;
  } cases[] = {
      {"R.TXT", 12, "A1 B15 C29 D43 E57 F71 G85"},   {"R.TXT", 10, "A1 B15 C29 D43 E57 F71 G85"},
      {"R.TXT", 8, "A1 B15 C29 D43 E57 F71 G85"},    {"LPT1:", 12, "A1 B15 C29 D43 E57 | F1 G15"},
      {"LPT1:", 10, "A1 B15 C29 D43 E57 F71 | G15"}, {"LPT1:", 8, "A1 B15 C29 D43 E57 F71 | G7"},
      {"SCRN:", 12, "A1 B15 C29 D43 E57 | F1 G15"},  {"SCRN:", 10, "A1 B15 C29 D43 E57 F71 | G15"},
      {"SCRN:", 8, "A1 B15 C29 D43 E57 F71 | G7"},
  };
  for (const auto& c : cases) {
    // A host for each row: the printer keeps its column count across opens, the screen what
    // it shows.
    ChannelOnAFakeHost fresh;
    fresh.channel.open_output(c.device);
    write_zone_items(fresh.channel, c.length);
    EXPECT_EQ(zone_places(lines_shown(fresh, c.device), c.length), c.places)
        << c.device << ", items of " << c.length;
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
