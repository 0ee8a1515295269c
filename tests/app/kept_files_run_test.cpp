// The report never lands on the log or on an archive, whatever name, letter case or link leads
// there, and the transcript never lands in a file the program opens: runs of the built program
// in a scratch directory, each checked by its exit status, its last console line and every
// entry the directory holds afterwards, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "process.h"
#include "sample_runs.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOlder = "an older log\r\n";

using Entries = std::map<std::string, std::string>;

struct Board {
  ScratchDir dir;
  RunOptions options;
};

struct Case {
  std::string name;
  std::vector<std::string> arguments;
  std::function<std::string(Board&)> prepare;  // a reason when this machine cannot set it up
  int status;
  Entries after;  // every entry of the directory once the run is over
};

std::string nothing(Board&) { return ""; }

// Sets up a case with one shell command in the scratch directory.
std::function<std::string(Board&)> shell(const std::string& command) {
  return [command](Board& b) {
    const std::string line = "cd '" + b.dir.path().string() + "' && " + command;
    return std::system(line.c_str()) == 0 ? std::string() : "could not run: " + command;
  };
}

// Sets up a case with an older log at `name`, then `command` (when there is one) in the scratch
// directory.
std::function<std::string(Board&)> older_log(const std::string& name,
                                             const std::string& command = "") {
  return [name, command](Board& b) {
    fs::create_directories((b.dir / name).parent_path());
    b.dir.write(name, kOlder);
    return command.empty() ? std::string() : shell(command)(b);
  };
}

std::function<std::string(Board&)> with(const std::string& variable, const std::string& value) {
  return [variable, value](Board& b) {
    b.options.environment[variable] = value;
    return std::string();
  };
}

// The last line that is not empty: the farewell comes before an empty row.
std::string last_line(const std::string& transcript) {
  const auto lines = lines_of(transcript);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!line->empty()) return *line;
  }
  return "";
}

TEST(KeptFiles, TheReportNeverReplacesTheLogOrAnArchive) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const Entries log_alone = {{"BW.LOG", kSampleLog}};
  const Case cases[] = {
      {"the log by its name", {"FBW.LOG"}, nothing, 75, log_alone},
      {"the log in lower case", {"Fbw.log"}, nothing, 75, log_alone},
      {"the log by a path", {"F./BW.LOG"}, nothing, 75, log_alone},
      {"the log, kept under its name", {"NFBW.LOG"}, nothing, 75, log_alone},
      {"a symlink to the log",
       {"Freport.txt"},
       shell("ln -s BW.LOG REPORT.TXT"),
       75,
       {{"BW.LOG", kSampleLog}, {"REPORT.TXT", "-> BW.LOG"}}},
      {"a hard link to the log",
       {"Freport.txt"},
       shell("ln BW.LOG REPORT.TXT"),
       75,
       {{"BW.LOG", kSampleLog}, {"REPORT.TXT", kSampleLog}}},
      {"a printer whose capture file is the log",
       {"P"},
       with("BWLOGSUM_LPT1", "BW.LOG"),
       75,
       log_alone},
      {"a serial port whose capture file is the log",
       {"FCOM1:"},
       with("BWLOGSUM_COM1", "BW.LOG"),
       75,
       log_alone},
      {"the archive of an earlier run that day",
       {"FBW140691.LOG"},
       older_log("BW140691.LOG"),
       75,
       {{"BW.LOG", kSampleLog}, {"BW140691.LOG", kOlder}}},
      {"a hard link to an older archive",
       {"Freport.txt"},
       older_log("bw130691.log", "ln bw130691.log REPORT.TXT"),
       75,
       {{"BW.LOG", kSampleLog}, {"bw130691.log", kOlder}, {"REPORT.TXT", kOlder}}},
      {"a symlink to an archive kept elsewhere",
       {"Freport.txt"},
       older_log("old/BW010191.LOG", "ln -s old/BW010191.LOG REPORT.TXT"),
       75,
       {{"BW.LOG", kSampleLog},
        {"old", "(dir)"},
        {"old/BW010191.LOG", kOlder},
        {"REPORT.TXT", "-> old/BW010191.LOG"}}},
      {"a symlink that belongs to another user",
       {"Freport.txt"},
       [](Board& b) {
         if (geteuid() != 0) return std::string("needs root to make a link of another user");
         return shell(
             "echo theirs > victim.txt && ln -s victim.txt REPORT.TXT && "
             "chown -h nobody REPORT.TXT")(b);
       },
       75,
       {{"BW.LOG", kSampleLog}, {"victim.txt", "theirs\n"}, {"REPORT.TXT", "-> victim.txt"}}},
      // What stays as it was: an own link is followed, and the archive's name taken before the
      // archive exists holds the report while the rename fails.
      {"a symlink of one's own to a new file",
       {"Freport.txt"},
       shell("ln -s day.txt REPORT.TXT"),
       0,
       {{"BW140691.LOG", kSampleLog}, {"REPORT.TXT", "-> day.txt"}, {"day.txt", kSampleReport}}},
      {"the archive's name before the archive exists",
       {"FBW140691.LOG"},
       nothing,
       58,
       {{"BW.LOG", kSampleLog}, {"BW140691.LOG", kSampleReport}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.dir.write("BW.LOG", kSampleLog);
    board.options.arguments = c.arguments;
    board.options.fake_time = kRunDay;
    if (const std::string cannot = c.prepare(board); !cannot.empty()) {
      std::printf("[ skipped  ] %s: %s\n", c.name.c_str(), cannot.c_str());
      continue;
    }
    const ProgramRun result = run_program(board.dir.path(), board.options);
    EXPECT_EQ(result.exit_status, c.status) << result.output << result.errors;
    if (c.status != 0) {
      const auto told = final_error(result.output);
      EXPECT_TRUE(told && told->first == c.status) << result.output;
    } else {
      EXPECT_NE(last_line(result.output).find("BW-Logsum down at"), std::string::npos)
          << result.output;
    }
    EXPECT_EQ(entries_below(board.dir.path()), c.after);
  }
}

// A capture file opened while standard output is closed would take its place and get the
// transcript too. Under the real clock: faketime's library holds a descriptor of its own, which
// would fill the gap before the program starts.
TEST(KeptFiles, AFileOpenedWhileStandardOutputIsClosedGetsTheReportAlone) {
  ScratchDir dir;
  dir.write("BW.LOG", kSampleLog);
  dir.write("lpt.txt", "");
  ASSERT_EQ(run_program(dir.path(), RunOptions{{"NFR.TXT"}}).exit_status, 0);
  RunOptions options{{"NP"}, {{"BWLOGSUM_LPT1", (dir / "lpt.txt").string()}}};
  options.closed_descriptors = {1};
  const ProgramRun result = run_program(dir.path(), options);
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(entries_below(dir.path()), (Entries{{"BW.LOG", kSampleLog},
                                                {"R.TXT", dir.read("R.TXT")},
                                                {"lpt.txt", dir.read("R.TXT")}}));
}

}  // namespace
}  // namespace bw::testing
