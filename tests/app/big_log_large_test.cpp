// Runs of the built program on logs of many megabytes: memory that runs out under a call
// table larger than any limit, a log that grows or is cut short while it is read, a million
// logoff lines in a row. Logs this size are compared with same_bytes, whose failure shows
// where they part rather than the whole of both.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "texts.h"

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
    // The line on standard error, and nothing else there (no abort's message).
    expect_failed_run(result, 14, "out of string space", "");
    EXPECT_PRED_FORMAT2(same_bytes, dir.read("BW.LOG"), log);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"}) << "the scan runs out first";
  }
}

// A run of the program in `dir` during which `change` is made to the log while the program
// reads it: once the program is seen holding BW.LOG open, it is stopped, so that it cannot
// close the log meanwhile, the change is made if it still holds it, and it goes on. The scan
// may be over before the test looks, so a run in which no change was made says so.
struct ChangedRun {
  ProgramRun run;
  bool changed = false;
};
ChangedRun run_changing_the_log(const ScratchDir& dir, RunOptions options,
                                const std::function<void()>& change) {
  bool changed = false;
  options.while_running = [&](int pid) {
    const auto reading = [&] { return has_open(pid, "/BW.LOG"); };
    // Waits no longer than the program runs.
    wait_until([&] { return reading() || process_ended(pid); }, 60000, 1);
    if (process_ended(pid) || kill(pid, SIGSTOP) != 0) return;
    wait_until([&] { return process_stopped(pid) || process_ended(pid); }, 10000, 1);
    if (!process_stopped(pid)) return;
    if (reading()) {
      change();
      changed = true;
    }
    kill(pid, SIGCONT);
  };
  ChangedRun result{run_program(dir.path(), options)};
  result.changed = changed;
  return result;
}

// How many runs a case may take to see the program holding the log.
constexpr int kRunsToCatchTheScan = 5;

// Makes runs with `run_once`, which sets whether its run made the change, until one has.
void run_until_changed(const std::function<void(bool& changed)>& run_once) {
  int runs = 0;
  for (bool changed = false; !changed;) {
    ASSERT_LT(runs++, kRunsToCatchTheScan) << "the program never held BW.LOG open long enough";
    run_once(changed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(BigLogRuns, LogChangesWhileItIsRead) {
  const std::string log = many_calls(100000);
  {
    SCOPED_TRACE("the log grows");
    std::string appended;
    for (int i = 0; i < 2000; ++i) {
      appended += "> Jun 14 23:59:00 Nd1  Late " + std::to_string(i) + " on-line at 300 baud\r\n";
    }
    run_until_changed([&](bool& changed) {
      ScratchDir dir;
      dir.write("BW.LOG", log);
      const ChangedRun changing = run_changing_the_log(dir, RunOptions{{"FNULL:"}}, [&] {
        std::ofstream out(dir / "BW.LOG", std::ios::binary | std::ios::app);
        out << appended;
      });
      changed = changing.changed;
      const ProgramRun& result = changing.run;
      EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
      // Nothing written to the log is lost: the archive holds it all.
      const auto names = dir.names();
      ASSERT_EQ(names.size(), 1u);
      EXPECT_TRUE(std::regex_match(names[0], std::regex("BW[0-9]{6}\\.LOG"))) << names[0];
      const std::string archived = dir.read(names[0]);
      const std::string logged = changed ? log + appended : log;
      EXPECT_PRED_FORMAT2(same_bytes, archived, logged);
    });
  }
  {
    SCOPED_TRACE("the log is cut short");
    run_until_changed([&](bool& changed) {
      ScratchDir dir;
      dir.write("BW.LOG", log);
      const ChangedRun changing = run_changing_the_log(
          dir, RunOptions{{"NFR.TXT"}}, [&] { fs::resize_file(dir / "BW.LOG", log.size() / 3); });
      changed = changing.changed;
      const ProgramRun& result = changing.run;
      EXPECT_EQ(result.exit_status, 0) << result.output << result.errors;
      const std::string kept = dir.read("BW.LOG");
      const std::string cut = changed ? log.substr(0, log.size() / 3) : log;
      EXPECT_PRED_FORMAT2(same_bytes, kept, cut);
      const std::string report = dir.read("R.TXT");
      EXPECT_EQ(report.rfind("\r\nBrindlewharf Log Summary", 0), 0u);
      EXPECT_NE(report.find("    EXTERNAL PROGRAM SUMMARY"), std::string::npos);
    });
  }
}

// A log put in place of the one being read (a rotation that renames a new file over BW.LOG) is
// not archived unread: the run reads the old one to its end, and then leaves the new one under
// its name, with error 75 at the rename.
TEST(BigLogRuns, ALogReplacedWhileItIsReadKeepsItsName) {
  const std::string log = many_calls(100000);
  const std::string fresh = "> Jun 15 00:00:01 Nd1  Early Bird on-line at 2400 baud\r\n";
  run_until_changed([&](bool& changed) {
    ScratchDir dir;
    dir.write("BW.LOG", log);
    const ChangedRun changing = run_changing_the_log(dir, RunOptions{{"FR.TXT"}}, [&] {
      dir.write("BW.LOG.new", fresh);
      fs::rename(dir / "BW.LOG.new", dir / "BW.LOG");
    });
    changed = changing.changed;
    if (!changed) return;
    const ProgramRun& result = changing.run;
    expect_failed_run(result, 75, "path/file access error",
                      "; BW.LOG was replaced while it was read: the new file keeps its name");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW.LOG", "R.TXT"}));
    EXPECT_EQ(dir.read("BW.LOG"), fresh);
    // The report is of the log that was read.
    const std::string report = dir.read("R.TXT");
    EXPECT_NE(report.find("Caller 0099999"), std::string::npos);
    EXPECT_EQ(report.find("Early Bird"), std::string::npos);
  });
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
  EXPECT_PRED_FORMAT2(same_bytes, dir.read("BW.LOG"), log);
}

}  // namespace
}  // namespace bw::testing
