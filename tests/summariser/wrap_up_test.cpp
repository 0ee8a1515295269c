#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_host.h"
#include "summariser/run.h"

namespace bw {
namespace {

using platform::Status;
using testing::FakeHost;

constexpr std::uint8_t kLightRed = 0x0C;
constexpr std::uint8_t kYellow = 0x0E;
const std::string kFarewell =
    "\xFE BW-Logsum down at 09:05:41 06-15-1991. We hope you've registered Brindlewharf!";
const std::string kRenaming = "\xFE Renaming log file... done!";

std::string row(const bw::Run& run, int number) {
  std::string text = testing::row_text(run.console.frame(), number);
  return text.erase(text.find_last_not_of(' ') + 1);
}

class WrapUpTest : public ::testing::Test {
 protected:
  WrapUpTest() {
    host.files_.files["BW.LOG"] = "the day's log";
    run.archive_date = "140691";
    // The report went to the printer: its progress line is still open, in light green.
    run.console.set_colour(colour::light_red, colour::black);
    run.console.write("\xFE Producing log summary... ");
    run.console.set_colour(colour::light_green, colour::black);
  }

  FakeHost host;
  bw::Run run{host};
};

TEST_F(WrapUpTest, RenamesTheLogAndSaysGoodbye) {
  ASSERT_EQ(kFarewell.size(), 80u);
  wrap_up(run);

  EXPECT_EQ(host.files_.files.count("BW.LOG"), 0u);
  EXPECT_EQ(host.files_.files.at("BW140691.LOG"), "the day's log");

  EXPECT_EQ(row(run, 1), "\xFE Producing log summary... done!");
  EXPECT_EQ(row(run, 2), kRenaming);
  EXPECT_EQ(row(run, 3), "");
  EXPECT_EQ(row(run, 4), kFarewell);
  // The farewell fills the row, so its line end leaves an empty row after it.
  EXPECT_EQ(row(run, 5), "");
  EXPECT_EQ(run.console.cursor_row(), 6);
  EXPECT_EQ(run.console.write_column(), 1);

  EXPECT_EQ(run.console.frame().at(1, 28).attr, kLightRed);  // "done!"
  EXPECT_EQ(run.console.frame().at(2, 3).attr, kLightRed);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(run.console.frame().at(4, column).attr, kYellow) << column;
  }
}

TEST_F(WrapUpTest, WithTheOptionNTheLogKeepsItsName) {
  run.rename_log = false;
  const int before = host.plan.operations;
  wrap_up(run);
  EXPECT_EQ(host.plan.operations, before);  // not even looked up
  EXPECT_EQ(host.files_.files.at("BW.LOG"), "the day's log");
  EXPECT_EQ(host.files_.files.size(), 1u);
  EXPECT_EQ(row(run, 1), "\xFE Producing log summary... done!");
  EXPECT_EQ(row(run, 2), "");
  EXPECT_EQ(row(run, 3), kFarewell);
}

TEST_F(WrapUpTest, TheArchiveCarriesTheSummaryDateNotTheRunDate) {
  host.clock_.time = {1992, 3, 1, 0, 30, 0};
  find_summary_date(run);
  wrap_up(run);
  EXPECT_EQ(host.files_.files.at("BW290292.LOG"), "the day's log");
}

TEST_F(WrapUpTest, TheFarewellOnTheLastRowIsFollowedByAnEmptyRowToo) {
  FakeHost bottom;
  bottom.video_.start = {22, 1};
  bw::Run late(bottom);
  late.rename_log = false;
  wrap_up(late);
  EXPECT_EQ(row(late, 20), "done!");
  EXPECT_EQ(row(late, 21), "");
  EXPECT_EQ(row(late, 22), kFarewell);
  EXPECT_EQ(row(late, 23), "");
  EXPECT_EQ(late.console.cursor_row(), 24);
  EXPECT_EQ(late.console.write_column(), 1);
}

TEST_F(WrapUpTest, RenameFailures) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> arrange;
    int number;
  };
  const auto fail_next = [](int step, Status status) {
    return [step, status](FakeHost& h) {
      h.plan.fail_at = h.plan.operations + step;
      h.plan.fail_with = status;
    };
  };
  const Case cases[] = {
      {"the log has gone", [](FakeHost& h) { h.files_.files.erase("BW.LOG"); },
       error::file_not_found},
      {"the look-up meets a disk fault", fail_next(1, Status::device(platform::deverr::not_ready)),
       error::file_not_found},
      {"the archive exists", [](FakeHost& h) { h.files_.files["BW140691.LOG"] = "an older day"; },
       error::file_already_exists},
      {"access denied", fail_next(2, Status::system(platform::syscode::access_denied)),
       error::path_file_access_error},
      {"another access refusal", fail_next(2, Status::system(16)), error::path_file_access_error},
      {"a write-protected disk", fail_next(2, Status::device(platform::deverr::write_protected)),
       error::disk_write_protected},
      {"path not found", fail_next(2, Status::system(platform::syscode::path_not_found)),
       error::path_not_found},
  };
  for (const auto& c : cases) {
    FakeHost fresh;
    fresh.files_.files["BW.LOG"] = "the day's log";
    bw::Run one(fresh);
    one.archive_date = "140691";
    c.arrange(fresh);
    const auto files_before = fresh.files_.files;
    try {
      wrap_up(one);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number, c.number) << c.what;
    }
    EXPECT_EQ(fresh.files_.files, files_before) << c.what;
    // Written before the look-up, and left open for the error report's line end: no "done!".
    EXPECT_EQ(row(one, 2), "\xFE Renaming log file...") << c.what;
    EXPECT_EQ(one.console.cursor_row(), 2) << c.what;
    EXPECT_EQ(one.console.write_column(), 24) << c.what;
    EXPECT_EQ(testing::screen_text(one.console.frame()).find("BW-Logsum down"), std::string::npos)
        << c.what;
  }
}

}  // namespace
}  // namespace bw
