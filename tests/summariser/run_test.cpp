// The whole program on a host held in memory: command line to archived log.
#include "summariser/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/failure.h"
#include "fake_host.h"

namespace bw {
namespace {

using testing::FakeHost;

std::string golden(const std::string& name) {
  std::ifstream in(std::string(BWLOGSUM_SOURCE_DIR) + "/tests/summariser/golden/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WholeRunTest : public ::testing::Test {
 protected:
  WholeRunTest() {
    host.clock_.time = {1991, 2, 6, 7, 30, 0};  // summarises 5 February
    host.files_.files["BW.LOG"] = "";
    host.keyboard_.is_present = false;
  }
  FakeHost host;
};

TEST_F(WholeRunTest, AQuietDayInAFileThenTheLogIsArchived) {
  host.tail = " Fsummary.txt";
  EXPECT_EQ(run_program(host), 0);
  EXPECT_EQ(host.files_.files.at("SUMMARY.TXT"), golden("empty_frame.txt"));
  EXPECT_EQ(host.files_.files.count("BW.LOG"), 0u);
  EXPECT_EQ(host.files_.files.count("BW050291.LOG"), 1u);
  EXPECT_EQ(host.files_.open_handles(), 0);  // the end of the program closed the report
  EXPECT_TRUE(host.video_.finished);
}

// Lost writes that the device tells of only at its close: the run stops there, with the error
// report on the row after the open progress line, and the log is not archived.
TEST_F(WholeRunTest, AReportThatFailsToCloseStopsTheRunBeforeTheLogIsArchived) {
  const struct {
    const char* what;
    const char* tail;
    std::function<void(FakeHost&)> fail;
    std::function<std::string(FakeHost&)> delivered;
    int number;
  } cases[] = {
      {"report file on a full quota", " FREPORT.TXT",
       [](FakeHost& h) { h.files_.refuse_close["REPORT.TXT"] = Status::full(); },
       [](FakeHost& h) { return h.files_.files.at("REPORT.TXT"); }, error::disk_full},
      {"report file with a write fault", " FREPORT.TXT",
       [](FakeHost& h) {
         h.files_.refuse_close["REPORT.TXT"] = Status::device(device_code::write_fault);
       },
       [](FakeHost& h) { return h.files_.files.at("REPORT.TXT"); }, error::disk_media_error},
      {"printer capture file", " P",
       [](FakeHost& h) { h.printers_[0].close_status = Status::full(); },
       [](FakeHost& h) { return h.printers_[0].printed; }, error::disk_full},
      {"serial capture file", " FCOM2:",
       [](FakeHost& h) { h.serials_[1].close_status = Status::system(system_code::access_denied); },
       [](FakeHost& h) { return h.serials_[1].sent; }, error::path_file_access_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost fresh;
    fresh.clock_.time = host.clock_.time;
    fresh.files_.files["BW.LOG"] = "";
    fresh.keyboard_.is_present = false;
    fresh.tail = c.tail;
    c.fail(fresh);
    EXPECT_EQ(run_program(fresh), c.number);
    EXPECT_EQ(c.delivered(fresh), golden("empty_frame.txt"));
    EXPECT_EQ(fresh.files_.files.count("BW.LOG"), 1u);
    EXPECT_EQ(fresh.files_.files.count("BW050291.LOG"), 0u);
    EXPECT_EQ(fresh.files_.open_handles(), 0);
    EXPECT_LE(fresh.printers_[0].closes, 1) << "closed once, not again at the end";
    const std::string screen = testing::screen_text(fresh.video_.last);
    const std::string error_row = "\n" + std::string("Error ") + std::to_string(c.number) + "  at";
    EXPECT_NE(screen.find("\xFE Producing log summary..." + error_row), std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Renaming"), std::string::npos) << screen;
  }
}

TEST_F(WholeRunTest, AFailureInTheReportLeavesTheLogUnderItsName) {
  host.tail = " FKYBD:";
  EXPECT_EQ(run_program(host), error::bad_file_mode);
  EXPECT_EQ(host.files_.files.count("BW.LOG"), 1u);
  EXPECT_EQ(host.files_.files.size(), 1u);
}

}  // namespace
}  // namespace bw
