#include "summariser/start_up.h"

#include <gtest/gtest.h>

#include "run_fixture.h"

namespace bw {
namespace {

using testing::RunFixture;

const std::string kRenameOff = "\xFE Log renaming disabled.";
const std::string kPrinterAssumed =
    "\xFE Output device not specified: assuming printer output required.";

struct CommandCase {
  std::string typed;
  std::vector<std::string> lines;  // console lines after the banner
  bool rename;
  std::string device;
  std::string letter;
};

// The rows from row 7 on: rows 2-5 hold the banner, row 6 the empty line after it.
std::vector<std::string> option_lines(const RunFixture& f) {
  std::vector<std::string> lines;
  for (int r = 7; r <= 24 && !f.row(r).empty(); ++r) lines.push_back(f.row(r));
  return lines;
}

TEST(StartUp, CommandLineExamples) {
  const CommandCase cases[] = {
      {"", {kPrinterAssumed}, true, "LPT1:", ""},
      {"S", {"\xFE Screen output requested."}, true, "SCRN:", "S"},
      {"ns", {kRenameOff, "\xFE Screen output requested."}, false, "SCRN:", "S"},
      {"N", {kRenameOff, kPrinterAssumed}, false, "LPT1:", ""},
      {"freport.txt", {"\xFE Output to file (REPORT.TXT) requested."}, true, "REPORT.TXT", "F"},
      {"NDC:\\SUM\\DAY.TXT",
       {kRenameOff, "\xFE Output to file (C:\\SUM\\DAY.TXT) requested."},
       false,
       "C:\\SUM\\DAY.TXT",
       "D"},
      {"F REPORT.TXT", {"\xFE Output to file ( REPORT.TXT) requested."}, true, " REPORT.TXT", "F"},
      {"printer", {"\xFE Printer output requested."}, true, "LPT1:", "P"},
      {"FSCRN:", {"\xFE Output to file (SCRN:) requested."}, true, "SCRN:", "F"},
      {"N S", {kRenameOff}, false, "", " "},
      {"X", {}, true, "", "X"},
      {"F", {"\xFE Output to file () requested."}, true, "", "F"},
      // Edge cases
      {"   ", {kPrinterAssumed}, true, "LPT1:", ""},
      {"  s", {"\xFE Screen output requested."}, true, "SCRN:", "S"},
      {"NN", {kRenameOff}, false, "", "N"},
      {"\tS", {}, true, "", "\t"},
      {"Fday.txt  ", {"\xFE Output to file (DAY.TXT  ) requested."}, true, "DAY.TXT  ", "F"},
      {"fm\x84rz.txt", {"\xFE Output to file (M\x8ERZ.TXT) requested."}, true, "M\x8ERZ.TXT", "F"},
  };
  for (const CommandCase& c : cases) {
    RunFixture f;
    f.host.tail = c.typed;
    start_up(*f.run);
    EXPECT_EQ(option_lines(f), c.lines) << "typed [" << c.typed << "]";
    EXPECT_EQ(f.run->rename_log, c.rename) << c.typed;
    EXPECT_EQ(f.run->device_name, c.device) << c.typed;
    EXPECT_EQ(f.run->output_letter, c.letter) << c.typed;
  }
}

TEST(StartUp, FileLinePiecesFollowTheFitRule) {
  RunFixture f;
  f.host.tail = "F" + std::string(70, 'A');
  start_up(*f.run);
  EXPECT_EQ(f.row(7), "\xFE Output to file (");
  EXPECT_EQ(f.row(8), std::string(70, 'A'));
  EXPECT_EQ(f.row(9), ") requested.");
}

TEST(StartUp, UpperCasingChangesOnlyTheListedLetters) {
  EXPECT_EQ(upper_cased("az09{}~"), "AZ09{}~");
  EXPECT_EQ(upper_cased("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  EXPECT_EQ(upper_cased("\x85\x8A\x93\xA0"), "\x85\x8A\x93\xA0");  // à è ô á stay
}

TEST(StartUp, BannerInYellowThenOptionsInBrightWhite) {
  RunFixture f;
  f.host.clock_.time = {1991, 1, 3, 9, 5, 41};
  f.host.tail = "S";
  start_up(*f.run);
  EXPECT_EQ(f.row(1), "") << "a line end comes first";
  EXPECT_EQ(f.row(2), "\xFE Brindlewharf Log Summary firing up at 09:05:41 01-03-1991");
  for (int r = 3; r <= 5; ++r) EXPECT_EQ(f.row(r).substr(0, 2), "  ") << "credit line " << r;
  EXPECT_GT(f.row(5).size(), 2u);
  EXPECT_EQ(f.row(6), "");
  EXPECT_EQ(f.screen().at(2, 1).attr, 0x0E);
  EXPECT_EQ(f.screen().at(4, 5).attr, 0x0E);
  EXPECT_EQ(f.screen().at(7, 1).attr, 0x0F);
  EXPECT_EQ(f.run->console.attribute(), 0x0F);
}

TEST(StartUp, MonthNameTable) {
  RunFixture f;
  start_up(*f.run);
  EXPECT_EQ(f.run->month_names[1], "January");
  EXPECT_EQ(f.run->month_names[2], "Feburary");
  EXPECT_EQ(f.run->month_names[12], "December");
}

}  // namespace
}  // namespace bw
