// The whole program on a host held in memory: command line to archived log.
#include "summariser/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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

TEST_F(WholeRunTest, AFailureInTheReportLeavesTheLogUnderItsName) {
  host.tail = " FKYBD:";
  EXPECT_EQ(run_program(host), error::bad_file_mode);
  EXPECT_EQ(host.files_.files.count("BW.LOG"), 1u);
  EXPECT_EQ(host.files_.files.size(), 1u);
}

}  // namespace
}  // namespace bw
