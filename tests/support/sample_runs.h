#pragma once
// What runs of the built program start from: the sample log, the report it gives, the day they
// run on, and logs made to size.
#include <cstdio>
#include <string>

#include "process.h"

namespace bw::testing {

inline const std::string kSampleLog = read_source_file("samples/BW.LOG");
inline const std::string kSampleReport =
    read_source_file("tests/summariser/golden/worked_example.txt");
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

}  // namespace bw::testing
