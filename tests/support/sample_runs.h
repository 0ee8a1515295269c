#pragma once
// What runs of the built program start from: the sample log, the report it gives, the day they
// run on, logs made to size, and a clean run for another to be compared with; and what a run
// that failed shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process.h"
#include "std_regex.h"

namespace bw::testing {

inline const std::string kSampleLog = read_source_file("samples/BW.LOG");
inline const std::string kSampleReport = read_source_file("tests/summariser/golden/sample_day.txt");
// The morning after the sample log's day: a run then archives the log as BW140691.LOG.
inline constexpr const char* kRunDay = "1991-06-15 09:05:41";

// A shell command that runs the program with `arguments` on that day.
inline std::string program_on_run_day(const std::string& arguments) {
  return program_command(arguments, kRunDay);
}

// The seconds of the clock, which runs on from the fixed start, as "ss".
inline std::string without_seconds(const std::string& text) {
  return std::regex_replace(text, std::regex("09:05:4\\d"), "09:05:ss");
}

// A section pause, as the console shows it.
inline const std::string kPause = "\u25A0 Press any key to continue...";

// `calls` callers, each with a logon, an upload and a logoff line.
inline std::string many_calls(int calls) {
  std::string log;
  log.reserve(static_cast<std::size_t>(calls) * 150);
  char line[160];
  for (int i = 0; i < calls; ++i) {
    std::snprintf(line, sizeof line,
                  "> Jun 14 10:%02d:00 Nd1  Caller %07d on-line at 9600 baud\r\n"
                  "> Jun 14 10:%02d:30 Nd1  Upload of C:\\UP\\F%07d.ZIP\r\n"
                  "> Jun 14 11:00:00 Nd1  User off-line\r\n",
                  i % 60, i, i % 60, i);
    log += line;
  }
  return log;
}

// A run of `log` with one argument in a directory of its own, under the clock `when` (empty for
// the real one), for another run to be compared with: its outcome and what it left in R.TXT.
struct ReferenceRun {
  ProgramRun run;
  std::string report;
};
inline ReferenceRun reference_run(const std::string& log, const std::string& argument,
                                  const std::string& when) {
  ScratchDir dir;
  dir.write("BW.LOG", log);
  ReferenceRun reference{run_program(dir.path(), RunOptions{{argument}, {}, when}), ""};
  reference.report = dir.read("R.TXT");
  return reference;
}

// A regular expression of the failure's line on standard error: error `error`, its `words`,
// the program location, and what follows that (none, or "; " and the hint), each a regular
// expression too.
inline std::string error_line_pattern(int error, const std::string& words = "[^\\n]+",
                                      const std::string& location = "\\d+",
                                      const std::string& hint = "(; [^\\n]+)?") {
  return "bwlogsum: error " + std::to_string(error) + ": " + words + " \\(program location " +
         location + "\\)" + hint + "\n";
}

// The run failed with error `error`: its exit status, its error line last in the transcript,
// and the same failure, the one line, on standard error (its words and hint as in
// error_line_pattern).
inline void expect_failed_run(const ProgramRun& run, int error,
                              const std::string& words = "[^\\n]+",
                              const std::string& hint = "(; [^\\n]+)?") {
  EXPECT_EQ(run.signal, 0) << run.errors;
  EXPECT_EQ(run.exit_status, error) << run.output << run.errors;
  const auto told = final_error(run.output);
  EXPECT_TRUE(told && told->first == error) << run.output;
  if (!told) return;
  EXPECT_TRUE(std::regex_match(
      run.errors, std::regex(error_line_pattern(error, words, std::to_string(told->second), hint))))
      << run.errors;
}

// Standard error is the one line `line`, in which "L" stands for the program location that the
// transcript's error line tells and "@" for `dir`.
inline void expect_error_line(const ProgramRun& run, const ScratchDir& dir, std::string line) {
  const auto told = final_error(run.output);
  ASSERT_TRUE(told) << run.output;
  line.replace(line.find(" L)") + 1, 1, std::to_string(told->second));
  EXPECT_EQ(run.errors, dir.at_dir(line) + "\n");
}

}  // namespace bw::testing
