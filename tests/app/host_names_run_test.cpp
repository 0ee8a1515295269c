// Report file names typed in a UTF-8 terminal: the program works in code page 437, the file
// system and the transcript in UTF-8.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "process.h"
#include "sample_runs.h"

namespace bw::testing {
namespace {

TEST(HostNames, ReportFileNamesInUtf8) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  struct Case {
    std::string name;
    std::string argument;
    std::vector<std::string> existing;
    std::string shown;        // between the parentheses of the console line
    std::string report_file;  // the host name that holds the report
  };
  const Case cases[] = {
      {"umlaut typed in UTF-8", "Fm\u00e4rz.txt", {}, "M\u00c4RZ.TXT", "M\u00c4RZ.TXT"},
      {"existing lower-case file",
       "Fm\u00e4rz.txt",
       {"m\u00e4rz.txt"},
       "M\u00c4RZ.TXT",
       "m\u00e4rz.txt"},
      {"character code page 437 lacks", "F\u20ac.txt", {}, "?.TXT", "?.TXT"},
      {"raw code page 437 byte", "Fm\x84rz.txt", {}, "M\u00c4RZ.TXT", "M\u00c4RZ.TXT"},
      {"accents without capitals stay", "F\u00e0la.txt", {}, "\u00e0LA.TXT", "\u00e0LA.TXT"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    for (const auto& name : c.existing) dir.write(name, "old contents");
    RunOptions options{.arguments = {"N" + c.argument},
                       .environment = {{"LANG", "C.UTF-8"}},
                       .fake_time = kRunDay};
    const ProgramRun result = run_program(dir.path(), options);
    EXPECT_EQ(result.exit_status, 0) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find("\u25A0 Output to file (" + c.shown + ") requested."),
              std::string::npos)
        << c.name << "\n"
        << result.output;
    std::vector<std::string> expected = {"BW.LOG", c.report_file};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected) << c.name;
    EXPECT_EQ(dir.read(c.report_file).substr(0, 40), "\r\nBrindlewharf Log Summary, by Pelmorand")
        << c.name;
  }
}

}  // namespace
}  // namespace bw::testing
