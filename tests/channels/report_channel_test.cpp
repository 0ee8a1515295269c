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

using testing::crlf_lines;
using testing::failure_number;
using testing::FakeHost;

using ReportChannelTest = testing::ReportChannelFixture;

// --- opening ---

// The names are taken as the command line hands them over, upper-cased already: a device name
// in other letters is a file's.
TEST_F(ReportChannelTest, DeviceNamesAreKnownByTheirFirstFiveCharactersAsGiven) {
  enum class Goes { file, screen, printer1, printer2, printer3, serial1, serial2, nowhere };
  const std::pair<std::string, Goes> cases[] = {
      {"SCRN:", Goes::screen},   {"SCRN:MORE", Goes::screen}, {"LPT1:", Goes::printer1},
      {"LPT2:", Goes::printer2}, {"LPT3:x", Goes::printer3},  {"NULL:", Goes::nowhere},
      {"COM1:", Goes::serial1},  {"COM2:", Goes::serial2},    {"SCRN", Goes::file},
      {"LPT4:", Goes::file},     {"report.txt", Goes::file},  {"scrn:", Goes::file},
      {"lpt1:", Goes::file},     {"Lpt3:x", Goes::file},      {"null:", Goes::file},
      {"com2:", Goes::file},     {"LPT0:", Goes::file},       {"COM3:", Goes::file},
  };
  for (const auto& [name, goes] : cases) {
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(report_outlets(fresh), screen);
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
    // Known before the open, as the console must know it: the file that the name makes.
    EXPECT_EQ(report_file_name(name), goes == Goes::file ? name : "") << name;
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
    FakeHost fresh;
    Console screen(fresh.video_, fresh.keyboard_);
    ReportChannel out(report_outlets(fresh), screen);
    out.open_output("R.TXT");
    out.write_text(std::string(static_cast<std::size_t>(c.from - 1), '.'));
    const int before = fresh.plan.operations;
    out.advance_to_column(c.column);
    const std::string& data = fresh.files_.files.at("R.TXT");
    EXPECT_EQ(data.substr(static_cast<std::size_t>(c.from - 1)), c.written)
        << c.from << " to " << c.column;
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
  return std::string(static_cast<std::size_t>(length), static_cast<char>('A' + index));
}

// (line from 0, column) of each item in CR LF separated output.
std::vector<std::pair<int, int>> item_places(const std::vector<std::string>& lines, int length) {
  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < 7; ++i) {
    for (int line = 0; line < static_cast<int>(lines.size()); ++line) {
      const auto at = lines[static_cast<std::size_t>(line)].find(zone_item(i, length));
      if (at != std::string::npos) {
        places.emplace_back(line, static_cast<int>(at) + 1);
        break;
      }
    }
  }
  return places;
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
    ReportChannel out(report_outlets(fresh), screen);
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
    ReportChannel out(report_outlets(fresh), screen);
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
    ReportChannel out(report_outlets(fresh), screen);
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
