#include "channels/file_sink.h"

#include <gtest/gtest.h>

#include <string>

#include "failure_number.h"
#include "fake_host.h"

namespace bw {
namespace {

using testing::failure_number;
using testing::FakeFiles;
using testing::FaultPlan;

// Each block is taken whole, or the run stops with the number a report file's failure gets; so
// does a close that loses what was written. A sink that is not closed closes its file all the
// same, unchecked.
TEST(FileSink, TakesEachBlockWholeOrStopsTheRunAsAReportFileWould) {
  const struct {
    const char* what;
    int fail_at;  // the operation that fails: 1 the first write, 2 the second, 3 the close
    Status fail_with;
    bool short_write;
    int number;
    std::string left;  // what the file holds afterwards
  } cases[] = {
      {"both blocks and the close", 0, Status::ok(), false, 0, "first,second"},
      {"a write-protected disk", 2, Status::device(device_code::write_protected), false,
       error::disk_write_protected, "first,"},
      {"a full disk", 2, Status::ok(), true, error::disk_full, "first,sec"},
      {"a quota that tells at the close", 3, Status::full(), false, error::disk_full,
       "first,second"},
      {"an access refused", 1, Status::system(system_code::access_denied), false,
       error::path_file_access_error, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FaultPlan plan;
    FakeFiles files(plan);
    int handle = -1;
    ASSERT_EQ(files.create_given("calls.jsonl", handle), Status::ok());
    plan.operations = 0;
    plan.fail_at = c.fail_at;
    plan.fail_with = c.fail_with;
    plan.short_write = c.short_write;
    const int number = failure_number([&] {
      FileSink sink(files, handle);
      sink.write("first,", BW_HERE);
      sink.write("second", BW_HERE);
      sink.close(BW_HERE);
    });
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(files.given_out.at("calls.jsonl"), c.left);
    EXPECT_EQ(files.open_handles(), 0);
  }
}

}  // namespace
}  // namespace bw
