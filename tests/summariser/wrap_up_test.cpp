/*
 * Checks the last step of a run: closing the report's progress line, renaming the log to its
 * archive name if asked, and printing the farewell. Each case prepares a fake host and console,
 * calls the local wrap_up helper and then compares the files, the rows on the screen and the
 * cursor. The identity of the log as the scan read it goes in with the call, so that a log
 * replaced in the meantime is told apart from the one summarised. Failing cases must leave the
 * files alone and the renaming line unfinished.
 */
#include "summariser/wrap_up.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure_number.h"
#include "step_fixture.h"

namespace bw {
namespace {

using testing::FakeHost;
using testing::StepFixture;

// Text-mode attributes: the low four bits are the foreground, and the zero above them is a black
// background.
constexpr std::uint8_t kLightRed = 0x0C;
constexpr std::uint8_t kYellow = 0x0E;
// The time and date are those of the fixture's clock, so this text holds just for tests that leave
// the clock alone. The blank after \xFE also ends the hex escape, which would otherwise take in
// the B.
const std::string kFarewell =
    "\xFE BW-Logsum down at 09:05:41 06-15-1991. We hope you've registered Brindlewharf!";
const std::string kRenaming = "\xFE Renaming log file... done!";

// The day before the run date in the farewell, 06-15-1991.
const SummaryDate k14June1991{14, 6, 1991, "140691"};

// The report went to the printer: its progress line is still open, in light green.
void after_a_printed_report(StepFixture& f) {
  // Leaves the console in light green on purpose: the "done!" that follows is expected in light
  // red, so the wrap-up has to set its own colour.
  f.host.files_.files["BW.LOG"] = "the day's log";
  f.console.set_colour(colour::light_red, colour::black);
  f.console.write("\xFE Producing log summary... ");
  f.console.set_colour(colour::light_green, colour::black);
}

// The wrap-up after a scan that read `read`, by default the log as it is now.
void wrap_up(StepFixture& f, bool archive_log, const SummaryDate& date = k14June1991,
             std::optional<platform::FileIdentity> read = std::nullopt) {
  // The bw:: is needed: unqualified, the name would find this helper first. Without a given
  // identity the log is looked up now, before the call can rename it.
  bw::wrap_up(f.host.files_, f.host.clock_, f.console, date, archive_log,
              read ? *read : f.host.files_.file_at("BW.LOG"));
}

// Inheriting from StepFixture lets the tests use host, console and row directly. The test
// framework builds a new object for each test, so a rename in one is not seen by the next.
class WrapUpTest : public ::testing::Test, public StepFixture {
 protected:
  WrapUpTest() { after_a_printed_report(*this); }
};

TEST_F(WrapUpTest, RenamesTheLogAndSaysGoodbye) {
  // The row and cursor checks below rest on this length: a shorter farewell would not fill the
  // row, and there would be no empty row after it.
  ASSERT_EQ(kFarewell.size(), 80u);
  wrap_up(*this, true);

  EXPECT_EQ(host.files_.files.count("BW.LOG"), 0u);
  EXPECT_EQ(host.files_.files.at("BW140691.LOG"), "the day's log");

  EXPECT_EQ(row(1), "\xFE Producing log summary... done!");
  EXPECT_EQ(row(2), kRenaming);
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(row(4), kFarewell);
  // The farewell fills the row, so its line end leaves an empty row after it.
  EXPECT_EQ(row(5), "");
  EXPECT_EQ(console.cursor_row(), 6);
  EXPECT_EQ(console.write_column(), 1);

  // The progress text takes 27 columns with its trailing blank, so "done!" starts at column 28.
  EXPECT_EQ(console.frame().at(1, 28).attr, kLightRed);  // "done!"
  EXPECT_EQ(console.frame().at(2, 3).attr, kLightRed);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(console.frame().at(4, column).attr, kYellow) << column;
  }
}

TEST_F(WrapUpTest, WithTheOptionNTheLogKeepsItsName) {
  // Counted before the helper runs, so a look-up or a rename made by the wrap-up would show as a
  // difference.
  const int before = host.plan.operations;
  wrap_up(*this, false);
  EXPECT_EQ(host.plan.operations, before);  // not even looked up
  EXPECT_EQ(host.files_.files.at("BW.LOG"), "the day's log");
  EXPECT_EQ(host.files_.files.size(), 1u);
  EXPECT_EQ(row(1), "\xFE Producing log summary... done!");
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), kFarewell);
}

TEST_F(WrapUpTest, TheArchiveCarriesTheSummaryDateNotTheRunDate) {
  host.clock_.time = {1992, 3, 1, 0, 30, 0};
  // The run is on 1 March 1992, a leap year, so the name must carry 29 February; the run date
  // would have given BW010392.LOG.
  wrap_up(*this, true, day_before(host.clock_.now()));
  EXPECT_EQ(host.files_.files.at("BW290292.LOG"), "the day's log");
}

TEST_F(WrapUpTest, TheFarewellOnTheLastRowIsFollowedByAnEmptyRowToo) {
  StepFixture late;
  // From row 22, "done!" is written there, row 23 stays empty and the farewell fills row 24. Its
  // wrap and its line end then scroll the screen by one row each, which puts the three at rows 20
  // to 22 and leaves the cursor on row 24.
  late.console.place_cursor(22, 1);
  wrap_up(late, false);
  EXPECT_EQ(late.row(20), "done!");
  EXPECT_EQ(late.row(21), "");
  EXPECT_EQ(late.row(22), kFarewell);
  EXPECT_EQ(late.row(23), "");
  EXPECT_EQ(late.console.cursor_row(), 24);
  EXPECT_EQ(late.console.write_column(), 1);
}

TEST_F(WrapUpTest, RenameFailures) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> arrange;
    int number;
  };
  // Counts from the operations done when the case is arranged: step 1 is the look-up of the log,
  // step 2 the rename. An operation added before either would shift the steps.
  const auto fail_next = [](int step, Status status) {
    return [step, status](FakeHost& h) {
      h.plan.fail_at = h.plan.operations + step;
      h.plan.fail_with = status;
    };
  };
  const Case cases[] = {
      {"the log has gone", [](FakeHost& h) { h.files_.files.erase("BW.LOG"); },
       error::file_not_found},
      {"the look-up meets a disk fault", fail_next(1, Status::device(device_code::not_ready)),
       error::file_not_found},
      {"the archive exists", [](FakeHost& h) { h.files_.files["BW140691.LOG"] = "an older day"; },
       error::file_already_exists},
      {"access denied", fail_next(2, Status::system(system_code::access_denied)),
       error::path_file_access_error},
      {"another access refusal", fail_next(2, Status::system(16)), error::path_file_access_error},
      {"a write-protected disk", fail_next(2, Status::device(device_code::write_protected)),
       error::disk_write_protected},
      {"path not found", fail_next(2, Status::system(system_code::path_not_found)),
       error::path_not_found},
      {"the log was replaced after the scan read it",
       [](FakeHost& h) { h.files_.replace("BW.LOG", "a log begun afresh"); },
       error::path_file_access_error},
  };
  for (const auto& c : cases) {
    StepFixture one;
    one.host.files_.files["BW.LOG"] = "the day's log";
    // Taken before the case is arranged, so that a replaced log has another identity than the one
    // passed in.
    const platform::FileIdentity read = one.host.files_.file_at("BW.LOG");
    c.arrange(one.host);
    // Copied after the arranging, which may itself change the files; what is compared is the
    // effect of the failed wrap-up.
    const auto files_before = one.host.files_.files;
    EXPECT_EQ(testing::failure_number([&] { wrap_up(one, true, k14June1991, read); }), c.number)
        << c.what;
    EXPECT_EQ(one.host.files_.files, files_before) << c.what;
    // Written before the look-up, and left open for the error report's line end: no "done!".
    EXPECT_EQ(one.row(2), "\xFE Renaming log file...") << c.what;
    EXPECT_EQ(one.console.cursor_row(), 2) << c.what;
    // The text takes 22 columns and the blank after it one more, so the next character would go to
    // column 24.
    EXPECT_EQ(one.console.write_column(), 24) << c.what;
    EXPECT_EQ(testing::screen_text(one.console.frame()).find("BW-Logsum down"), std::string::npos)
        << c.what;
  }
}

// The hints of a rename that did not happen: what is there instead of the log read.
TEST_F(WrapUpTest, ARenameThatDoesNotHappenSaysWhatIsThereInstead) {
  const struct {
    const char* what;
    std::function<void(FakeHost&)> arrange;
    std::string hint;
  } cases[] = {
      {"a new log in place of the one read",
       [](FakeHost& h) { h.files_.replace("BW.LOG", "a log begun afresh"); },
       "BW.LOG was replaced while it was read: the new file keeps its name"},
      {"the log gone and yesterday's archive there",
       [](FakeHost& h) {
         // The copy has to come before the erase, since at() throws once BW.LOG is gone.
         h.files_.files["BW140691.LOG"] = h.files_.files.at("BW.LOG");
         h.files_.files.erase("BW.LOG");
       },
       "BW.LOG is missing; BW140691.LOG, the archive of the day to summarise, is there: the log "
       "was "
       "archived already"},
      {"the log gone and no archive", [](FakeHost& h) { h.files_.files.erase("BW.LOG"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StepFixture one;
    one.host.files_.files["BW.LOG"] = "the day's log";
    const platform::FileIdentity read = one.host.files_.file_at("BW.LOG");
    c.arrange(one.host);
    try {
      wrap_up(one, true, k14June1991, read);
      ADD_FAILURE() << "renamed";
    } catch (const Failure& failure) {
      // The whole hint is compared, and an empty one is expected where neither the log nor an
      // archive is there.
      EXPECT_EQ(failure.hint.words(), c.hint);
    }
  }
}

}  // namespace
}  // namespace bw
