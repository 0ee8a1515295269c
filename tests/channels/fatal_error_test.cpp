/*
 * Checks the two forms in which a failure is told: the report on the console, read back from the
 * fake screen's frame by row, column and colour, and the line for standard error, built as a plain
 * string without a console.
 */
#include "channels/fatal_error.h"

#include <gtest/gtest.h>

#include "fake_host.h"

namespace bw {
namespace {

class FatalErrorTest : public ::testing::Test {
 protected:
  testing::FakeVideo video;
  testing::FakeKeyboard keyboard;
  Console console{video, keyboard};
  std::string row(int r) { return testing::row_text(console.frame(), r); }
};

TEST_F(FatalErrorTest, ReportLineColumnByColumn) {
  console.write("\xFE Reading BW.LOG... ");
  report_fatal_error(console, {53, {1234}, {}});
  EXPECT_EQ(row(2).substr(0, 27), "Error 53  at pgm-ctr: 1234 ");
  EXPECT_EQ(console.frame().row, 2) << "no line end after the report";
  // The report is 27 characters long, so the cursor rests in column 28.
  EXPECT_EQ(console.frame().column, 28);
}

TEST_F(FatalErrorTest, AtColumnOneAnEmptyLineStandsAboveTheReport) {
  console.write("\xFE Renaming log file... done!");
  console.line_end();
  report_fatal_error(console, {58, {7}, {}});
  EXPECT_EQ(row(2), std::string(80, ' '));
  EXPECT_EQ(row(3).substr(0, 22), "Error 58  at pgm-ctr: ");
  EXPECT_EQ(row(3).substr(22, 3), "7  ");
}

TEST_F(FatalErrorTest, LightGreyWhateverColourWasSet) {
  console.set_colour(26, 9);  // blinking light green on blue
  console.write("report text");
  report_fatal_error(console, {61, {99}, {}});
  for (int column = 1; column <= 22; ++column) EXPECT_EQ(console.frame().at(2, column).attr, 0x07);
  // 26 is light green (10) plus 16 for blinking, and background 9 keeps its low three bits, 1:
  // 0x80 + 0x10 + 0x0A = 0x9A.
  EXPECT_EQ(console.frame().at(1, 1).attr, 0x9A) << "earlier text keeps its colours";
}

// The line on standard error: the meaning, the location, and the hint the failure carries.
TEST(DiagnosticLine, TheFailureWithItsMeaningLocationAndHint) {
  EXPECT_EQ(diagnostic_line({58, {6024}, Hint::fixed("BW140691.LOG exists already")}),
            "bwlogsum: error 58: file already exists (program location 6024); BW140691.LOG "
            "exists already\n");
  EXPECT_EQ(diagnostic_line({14, {7120}, {}}),
            "bwlogsum: error 14: out of string space (program location 7120)\n");
  // A number without a known meaning drops the colon and the text after it.
  EXPECT_EQ(diagnostic_line({200, {3}, {}}), "bwlogsum: error 200 (program location 3)\n");
}

}  // namespace
}  // namespace bw
