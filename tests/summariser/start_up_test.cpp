#include "summariser/start_up.h"

#include <gtest/gtest.h>

#include "step_fixture.h"

namespace bw {
namespace {

using testing::StepFixture;
using Output = Options::Output;

const std::string kRenameOff = "\xFE Log renaming disabled.";
const std::string kPrinterAssumed =
    "\xFE Output device not specified: assuming printer output required.";

struct CommandCase {
  std::string typed;
  std::vector<std::string> lines;  // console lines after the banner
  bool archive;
  std::string device;
  Output output;
  bool pauses = false;  // between the report's sections
};

// The rows from row 7 on: rows 2-5 hold the banner, row 6 the empty line after it.
std::vector<std::string> option_lines(const StepFixture& f) {
  std::vector<std::string> lines;
  for (int r = 7; r <= 24 && !f.row(r).empty(); ++r) lines.push_back(f.row(r));
  return lines;
}

TEST(StartUp, CommandLineExamples) {
  const CommandCase cases[] = {
      {"", {kPrinterAssumed}, true, "LPT1:", Output::printer_assumed},
      {"S", {"\xFE Screen output requested."}, true, "SCRN:", Output::screen, true},
      {"ns", {kRenameOff, "\xFE Screen output requested."}, false, "SCRN:", Output::screen, true},
      {"N", {kRenameOff, kPrinterAssumed}, false, "LPT1:", Output::printer_assumed},
      {"freport.txt",
       {"\xFE Output to file (REPORT.TXT) requested."},
       true,
       "REPORT.TXT",
       Output::file},
      {"NDC:\\SUM\\DAY.TXT",
       {kRenameOff, "\xFE Output to file (C:\\SUM\\DAY.TXT) requested."},
       false,
       "C:\\SUM\\DAY.TXT",
       Output::file},
      {"F REPORT.TXT",
       {"\xFE Output to file ( REPORT.TXT) requested."},
       true,
       " REPORT.TXT",
       Output::file},
      {"printer", {"\xFE Printer output requested."}, true, "LPT1:", Output::printer},
      {"FSCRN:", {"\xFE Output to file (SCRN:) requested."}, true, "SCRN:", Output::file},
      {"N S", {kRenameOff}, false, "", Output::none},
      {"X", {}, true, "", Output::none},
      {"F", {"\xFE Output to file () requested."}, true, "", Output::file},
      // Edge cases
      {"   ", {kPrinterAssumed}, true, "LPT1:", Output::printer_assumed},
      {"  s", {"\xFE Screen output requested."}, true, "SCRN:", Output::screen, true},
      {"NN", {kRenameOff}, false, "", Output::none},
      {"\tS", {}, true, "", Output::none},
      {"Fday.txt  ",
       {"\xFE Output to file (DAY.TXT  ) requested."},
       true,
       "DAY.TXT  ",
       Output::file},
      {"fm\x84rz.txt",
       {"\xFE Output to file (M\x8ERZ.TXT) requested."},
       true,
       "M\x8ERZ.TXT",
       Output::file},
  };
  for (const CommandCase& c : cases) {
    StepFixture f;
    const Options options = start_up(f.console, f.host.clock_, read_letters(c.typed));
    EXPECT_EQ(option_lines(f), c.lines) << "typed [" << c.typed << "]";
    EXPECT_EQ(options.archive_log, c.archive) << c.typed;
    EXPECT_EQ(options.device_name, c.device) << c.typed;
    EXPECT_EQ(options.output, c.output) << c.typed;
    EXPECT_EQ(options.pause_between_sections(), c.pauses) << c.typed;
    EXPECT_EQ(f.host.plan.operations, 0) << "the start-up touched a file or a port";
  }
}

// A command line that chooses no device says what it gave instead, for the failure of the
// report's open: the letter read as the output letter, or a file letter with no name after it.
TEST(StartUp, ACommandLineThatNamesNoDeviceSaysWhatItGave) {
  const std::string see_help = " (see bwlogsum --help)";
  const std::string none = " is none of P, S, F and D" + see_help;
  const struct {
    std::string typed;
    std::string hint;
  } cases[] = {
      {"X", "the letter \"X\"" + none},
      {"now", "the letter \"O\"" + none},  // only the letter after the N is read
      {"NN", "the letter \"N\"" + none},
      // A blank right after the N: the device's letter that follows is shown at the N.
      {"N S",
       "the letter \" \" is none of P, S, F and D: type NS, with no blank after the N" + see_help},
      {"n  p",
       "the letter \" \" is none of P, S, F and D: type NP, with no blank after the N" + see_help},
      {"N Freport.txt",
       "the letter \" \" is none of P, S, F and D: type NFreport.txt, with no blank after the N" +
           see_help},
      {"N D",
       "the letter \" \" is none of P, S, F and D: type NDreport.txt, with no blank after "
       "the N" +
           see_help},
      {"N X", "the letter \" \"" + none},
      {"N ", "the letter \" \"" + none},
      {"X S", "the letter \"X\"" + none},
      {"\xE1", "the letter \"\xC3\x9F\"" + none},  // shown in UTF-8
      {"F", "F names no report file: put the name right after it, as in Freport.txt"},
      {"nd", "D names no report file: put the name right after it, as in Dreport.txt"},
      {"", ""},
      {"S", ""},
      {"Freport.txt", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_letters(c.typed).no_device.words(), c.hint) << "typed [" << c.typed << "]";
  }
}

TEST(StartUp, FileLinePiecesFollowTheFitRule) {
  StepFixture f;
  start_up(f.console, f.host.clock_, read_letters("F" + std::string(70, 'A')));
  EXPECT_EQ(f.row(7), "\xFE Output to file (");
  EXPECT_EQ(f.row(8), std::string(70, 'A'));
  EXPECT_EQ(f.row(9), ") requested.");
}

TEST(StartUp, BannerInYellowThenOptionsInBrightWhite) {
  StepFixture f;
  f.host.clock_.time = {1991, 1, 3, 9, 5, 41};
  start_up(f.console, f.host.clock_, read_letters("S"));
  EXPECT_EQ(f.row(1), "") << "a line end comes first";
  EXPECT_EQ(f.row(2), "\xFE Brindlewharf Log Summary firing up at 09:05:41 01-03-1991");
  // Three credit lines, each two blanks and its text on a row of its own: a line too long for
  // the screen would carry on into the next row and push the empty line down.
  for (int r = 3; r <= 5; ++r) {
    EXPECT_EQ(f.row(r).substr(0, 2), "  ") << "credit line " << r;
    EXPECT_NE(f.row(r).find_first_not_of(' '), std::string::npos) << "credit line " << r;
  }
  EXPECT_EQ(f.row(6), "");
  EXPECT_EQ(f.screen().at(2, 1).attr, 0x0E);
  EXPECT_EQ(f.screen().at(4, 5).attr, 0x0E);
  EXPECT_EQ(f.screen().at(7, 1).attr, 0x0F);
  EXPECT_EQ(f.console.attribute(), 0x0F);
}

}  // namespace
}  // namespace bw
