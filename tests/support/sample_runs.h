#pragma once
// What runs of the built program start from: the sample log, the report it gives, the day they
// run on, logs made to size, and a clean run for another to be compared with.
#include <cstdio>
#include <string>

#include "process.h"

namespace bw::testing {

inline const std::string kSampleLog = read_source_file("samples/BW.LOG");
inline const std::string kSampleReport = read_source_file("tests/summariser/golden/sample_day.txt");
// The morning after the sample log's day: a run then archives the log as BW140691.LOG.
inline constexpr const char* kRunDay = "1991-06-15 09:05:41";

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

}  // namespace bw::testing
