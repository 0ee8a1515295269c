// The calls as data, --json, in whole runs of the built program: every line read by a real JSON
// parser and held against the report of the same run; the file refused, or failing, as a report
// file would, with the log kept and nothing printed; and the documents' examples run as a sysop
// types them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data_output.h"
#include "process.h"
#include "sample_runs.h"
#include "texts.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// What every parser of this machine reads in `text`: `calls` records, each line of the record's
// fields, and the names and lists of `report`.
void expect_the_reports_calls(const std::string& text, const std::string& report,
                              std::size_t calls) {
  for (const std::string& parser : json_parsers()) {
    SCOPED_TRACE(parser);
    const ParsedLines parsed = parse_call_records(parser, text);
    EXPECT_EQ(parsed.errors, "");
    EXPECT_EQ(parsed.records.size(), calls);
    EXPECT_EQ(differences_from_report(parsed.records, report), "");
  }
}

TEST(CallsAsData, EveryLineReadsAsTheCallsOfTheReport) {
  if (json_parsers().empty()) GTEST_SKIP() << "neither python3 nor jq is installed";
  const struct {
    const char* what;
    std::string log;
    std::vector<std::string> arguments;
    std::size_t calls;
    bool archived;
    bool on_standard_output;
  } cases[] = {
      {"the sample, archived",
       kSampleLog,
       {"--date", "1991-06-14", "--json", "calls.jsonl", "Freport.txt"},
       3,
       true,
       false},
      {"2,000 calls, the log kept",
       many_calls(2000),
       {"--date=1991-06-14", "--json=calls.jsonl", "NFreport.txt"},
       2000,
       false,
       false},
      {"on standard output, the transcript on standard error",
       kSampleLog,
       {"--date", "1991-06-14", "--json", "-", "NFreport.txt"},
       3,
       false,
       true},
      {"on standard output, quiet",
       kSampleLog,
       {"-q", "--date", "1991-06-14", "--json", "-", "Freport.txt"},
       3,
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", c.log);
    const ProgramRun run = run_program(dir.path(), RunOptions{c.arguments});
    ASSERT_EQ(run.exit_status, 0) << run.output << run.errors;
    const std::string calls = c.on_standard_output ? run.output : dir.read("calls.jsonl");
    expect_the_reports_calls(calls, dir.read("REPORT.TXT"), c.calls);
    EXPECT_EQ(fs::exists(dir / "BW140691.LOG"), c.archived);
    EXPECT_EQ(fs::exists(dir / "BW.LOG"), !c.archived);
    if (!c.on_standard_output) continue;
    const bool quiet = c.arguments.front() == "-q";
    EXPECT_EQ(run.errors.find("\u25A0 BW-Logsum down at") != std::string::npos, !quiet)
        << run.errors;
    if (quiet) {
      EXPECT_EQ(run.errors, "");
    }
  }
}

// A calls file that cannot be had, or written whole, fails the run before the report is closed:
// the print command is never given the report, and the log keeps its name.
TEST(CallsAsData, AFileThatFailsKeepsTheLogAndPrintsNothing) {
  const struct {
    std::string json;
    int error;
    std::string hint;  // what the error line ends with
    std::string letters = "P";
  } cases[] = {
      {"/dev/full", 61, "/dev/full: no space left on device"},
      {"board", 75, "board: is a directory"},
      {"missing/calls.jsonl", 76, "missing/calls.jsonl: there is no directory missing"},
      {"BW.LOG", 75, "BW.LOG: it is the log"},
      {"bw.log", 75, "bw.log: it would have the name of the log"},
      {"BW130691.LOG", 75, "BW130691.LOG: it is an archive of the log"},
      {"REPORT.TXT", 75, "REPORT.TXT: it is where the report goes", "Freport.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    dir.write("BW130691.LOG", "the day before's log\r\n");
    fs::create_directory(dir / "board");
    RunOptions options{{"--date", "1991-06-14", "--json", c.json, c.letters},
                       {{"BWLOGSUM_LPT1", "|cat > printed.txt"}}};
    const ProgramRun run = run_program(dir.path(), options);
    expect_failed_run(run, c.error, "[^\\n]+", "; " + c.hint);
    EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
    EXPECT_FALSE(fs::exists(dir / "BW140691.LOG"));
    EXPECT_FALSE(fs::exists(dir / "printed.txt")) << "the print command ran";
    EXPECT_EQ(dir.read("BW130691.LOG"), "the day before's log\r\n");
  }
}

// The examples of the README and the manual page, the same in both, run as they are written in
// a board's directory: the sample's calls as the README shows them, and the jq lines.
TEST(CallsAsData, TheDocumentsExamplesDoWhatTheySay) {
  const std::vector<std::string> readme = readme_blocks();
  const std::vector<std::string> manual = manual_page_blocks();
  const auto examples_in = [](const std::vector<std::string>& blocks) {
    std::vector<std::string> found;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(found),
                 [](const std::string& block) {
                   return block.find("| jq ") != std::string::npos ||
                          block.find("|\n  jq ") != std::string::npos;
                 });
    return found;
  };
  const std::vector<std::string> examples = examples_in(readme);
  EXPECT_EQ(examples, examples_in(manual));
  ASSERT_EQ(examples.size(), 2u);

  // The sample's lines, all three in the README and the first, broken after its commas, in the
  // manual page.
  ScratchDir board;
  board.write("BW140691.LOG", kSampleLog);
  const ProgramRun sample = run_program(
      board.path(), RunOptions{{"-q", "--log", "BW140691.LOG", "--json", "-", "FNULL:"}});
  ASSERT_EQ(sample.exit_status, 0) << sample.errors;
  EXPECT_NE(std::find(readme.begin(), readme.end(), sample.output), readme.end()) << sample.output;
  const std::string first = sample.output.substr(0, sample.output.find('\n') + 1);
  const auto manual_line = std::find_if(manual.begin(), manual.end(), [](const std::string& b) {
    return b.starts_with("{\"date\":");
  });
  ASSERT_NE(manual_line, manual.end());
  std::string joined = *manual_line;
  for (std::size_t at; (at = joined.find("\n  ")) != std::string::npos;) joined.erase(at, 3);
  EXPECT_EQ(joined, first);

  if (!have_command("jq")) GTEST_SKIP() << "jq is not installed";
  // December 2026: two days of the sample, and a day of November that the month leaves out.
  board.write("BW011226.LOG", kSampleLog);
  board.write("BW021226.LOG", kSampleLog);
  board.write("BW301126.LOG", kSampleLog);
  const std::string path = fs::path(BWLOGSUM_EXE).parent_path().string() + ":" + getenv("PATH");
  const struct {
    const char* marks;  // a text of the example it stands for
    std::string output;
    const char* then = "";  // a command its output goes through, to compare it
  } expected[] = {
      {"select(.new)", "Sam Birch\n"},
      {"group_by(.name)",
       "[{\"name\":\"Ada Quill\",\"calls\":4,\"minutes\":50},"
       "{\"name\":\"Sam Birch\",\"calls\":2,\"minutes\":130}]\n",
       " | jq -c ."},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.marks);
    const auto example = std::find_if(examples.begin(), examples.end(), [&](const std::string& b) {
      return b.find(e.marks) != std::string::npos;
    });
    ASSERT_NE(example, examples.end());
    RunOptions options{{"-c", "(" + *example + ")" + e.then}, {{"PATH", path}}};
    options.program = "/bin/sh";
    const ProgramRun run = run_program(board.path(), options);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, e.output);
  }
  EXPECT_EQ(board.read("BW011226.LOG"), kSampleLog) << "an archive is read, and kept";
}

}  // namespace
}  // namespace bw::testing
