// The error lines that the documents quote, against runs of the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "texts.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// The error lines that the README and the manual page quote are the program's own, as it
// writes them on its console and on standard error. A program location moves with every change
// of its file, so they write it N; the directory of the board is /srv/bbs. The manual page
// breaks a long line to fit its width: a literal line that begins with two blanks goes on with
// the one above it.
TEST(Documentation, QuotedErrorLinesAreThoseThatTheProgramWrites) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const std::vector<std::string> quoted = quoted_in_the_documents();

  // Runs that fail with each number quoted, one of which must write the line.
  struct Failure {
    int number;
    std::vector<std::string> files;  // besides the sample log, empty
    bool log = true;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment = {};
  };
  const Failure failures[] = {
      {53, {}, false, {"Freport.txt"}},
      {58, {"BW140691.LOG"}, true, {"FNULL:"}},
      {76, {}, true, {"Fnodir/report.txt"}},
      {24, {}, true, {"DLPT2:"}, {{"BWLOGSUM_LPT2", "printed.txt"}}},
      {64, {}, true, {"FCOM1:9601"}},
      {64, {}, true, {"-n", "Freport.txt"}},
  };
  const std::regex error_line("(bwlogsum: error |Error )(\\d+)\\b.*");
  int checked = 0;
  for (const std::string& line : quoted) {
    std::smatch match;
    if (!std::regex_match(line, match, error_line)) continue;
    ++checked;
    const int number = std::stoi(match[2]);
    std::vector<std::string> written_lines;
    for (const Failure& failure : failures) {
      if (failure.number != number) continue;
      ScratchDir board;
      if (failure.log) board.write("BW.LOG", kSampleLog);
      for (const std::string& name : failure.files) board.write(name, "");
      RunOptions options{failure.arguments, failure.environment};
      options.fake_time = "1991-06-15 06:15:00";
      const ProgramRun run = run_program(board.path(), options);
      EXPECT_EQ(run.exit_status, number) << run.output << run.errors;
      const bool console = match[1] == "Error ";
      const auto lines = lines_of(console ? run.output : run.errors);
      if (lines.empty()) continue;
      std::string written = lines.back();
      written = std::regex_replace(written, std::regex("(location |pgm-ctr: )\\d+"), "$1N");
      const std::string directory = board.path().string();
      if (const auto at = written.find(directory); at != std::string::npos) {
        written.replace(at, directory.size(), "/srv/bbs");
      }
      written_lines.push_back(written);
    }
    if (written_lines.empty()) {
      ADD_FAILURE() << "no run here fails with error " << number << ": " << line;
      continue;
    }
    EXPECT_NE(std::find(written_lines.begin(), written_lines.end(), line), written_lines.end())
        << line << "\nis none of:\n"
        << ::testing::PrintToString(written_lines);
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace bw::testing
