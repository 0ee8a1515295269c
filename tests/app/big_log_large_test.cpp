// Runs of the built program on logs of tens of megabytes: memory that runs out under a call
// table larger than any limit, a log that grows or is cut short while it is read, a million
// logoff lines in a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

TEST(BigLogRuns, MemoryRunsOut) {
  if (sanitized()) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  ScratchDir dir;
  const std::string log = many_calls(400000);  // a call table of far more than any limit here
  dir.write("BW.LOG", log);
  // Memory may run out in the scan, in the error report or at the end of the program; where
  // depends on the limit.
  for (const long long megabytes : {8, 12, 16, 24}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
    RunOptions options{{"NFR.TXT"}};
    options.address_space_limit = megabytes << 20;
    const ProgramRun result = run_program(dir.path(), options);
    EXPECT_EQ(result.signal, 0) << result.errors;
    EXPECT_EQ(result.exit_status, 14) << result.output << result.errors;
    const auto told = final_error(result.output);
    EXPECT_TRUE(told && told->first == 14) << result.output;
    // The line on standard error, and nothing else there (no abort's message).
    EXPECT_TRUE(std::regex_match(
        result.errors,
        std::regex("bwlogsum: error 14: out of string space \\(program location \\d+\\)\n")))
        << result.errors;
    EXPECT_EQ(dir.read("BW.LOG"), log);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"}) << "the scan runs out first";
  }
}

TEST(BigLogRuns, LogChangesWhileItIsRead) {
  const std::string log = many_calls(100000);
  {
    SCOPED_TRACE("the log grows");
    ScratchDir dir;
    dir.write("BW.LOG", log);
    std::string appended;
    RunOptions options{{"FNULL:"}};
    options.while_running = [&](int pid) {
      if (!wait_until([&] { return has_open(pid, "/BW.LOG"); }, 10000)) return;
      std::ofstream out(dir / "BW.LOG", std::ios::binary | std::ios::app);
      for (int i = 0; i < 2000; ++i) {
        const std::string line =
            "> Jun 14 23:59:00 Nd1  Late " + std::to_string(i) + " on-line at 300 baud\r\n";
        out << line << std::flush;
        appended += line;
      }
    };
    const ProgramRun result = run_program(dir.path(), options);
    EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
    // Nothing written to the log is lost: the archive holds it all.
    const auto names = dir.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("BW[0-9]{6}\\.LOG"))) << names[0];
    EXPECT_EQ(dir.read(names[0]), log + appended);
  }
  {
    SCOPED_TRACE("the log is cut short");
    ScratchDir dir;
    dir.write("BW.LOG", log);
    RunOptions options{{"NFR.TXT"}};
    options.while_running = [&](int pid) {
      if (wait_until([&] { return has_open(pid, "/BW.LOG"); }, 10000)) {
        fs::resize_file(dir / "BW.LOG", log.size() / 3);
      }
    };
    const ProgramRun result = run_program(dir.path(), options);
    EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
    EXPECT_EQ(dir.read("BW.LOG"), log.substr(0, log.size() / 3));
    const std::string report = dir.read("R.TXT");
    EXPECT_EQ(report.rfind("\r\nBrindlewharf Log Summary", 0), 0u);
    EXPECT_NE(report.find("    EXTERNAL PROGRAM SUMMARY"), std::string::npos);
  }
}

TEST(BigLogRuns, AMillionLogoffLinesInARow) {
  // Some 40 MB: made here rather than kept in the fuzz corpus.
  std::string log;
  const std::string logoff = "> Jun 14 09:37:00 Nd1  User off-line\r\n";
  log.reserve(logoff.size() * 1000000);
  for (int i = 0; i < 1000000; ++i) log += logoff;
  ScratchDir dir;
  dir.write("BW.LOG", log);
  RunOptions options{{"NFR.TXT"}};
  options.timeout_seconds = 240;
  const ProgramRun result = run_program(dir.path(), options);
  ASSERT_EQ(result.exit_status, 0) << result.output << result.errors;
  // A million calls without a name: no call row, no block, just the frame.
  const auto lines = lines_of(dir.read("R.TXT"));
  EXPECT_EQ(lines.size(), 27u);
  EXPECT_EQ(dir.read("BW.LOG"), log);
}

}  // namespace
}  // namespace bw::testing
