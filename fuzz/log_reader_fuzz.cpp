// Any bytes as BW.LOG: the log channel must give exactly the lines and at_end() answers of the
// byte-by-byte reference reader, tell as it does whether a CR ended any of them, and never fail
// on a file that reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "channels/log_reader.h"
#include "fake_host.h"
#include "reference_log_reader.h"

namespace {

[[noreturn]] void finding(const char* what, std::size_t line) {
  std::fprintf(stderr, "log reader: %s (line %zu)\n", what, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  bw::testing::FaultPlan plan;
  bw::testing::FakeFiles files(plan);
  files.files["BW.LOG"] = file;

  bw::testing::ReferenceLogReader expected(file);
  bw::LogReader reader(files);
  try {
    reader.open("BW.LOG");
    for (std::size_t number = 1;; ++number) {
      if (reader.at_end() != expected.at_end()) finding("at_end differs", number);
      std::string_view line;
      const bool got = reader.read_line(line);
      const auto want = expected.read_line();
      if (got != want.has_value()) finding("no more data differs", number);
      if (!got) break;
      if (line != *want) finding("line differs", number);
      if (line.size() > bw::LogReader::kMaxLine) finding("line too long", number);
      if (reader.read_no_cr_line_end() != expected.read_no_cr_line_end()) {
        finding("whether a CR ended a line differs", number);
      }
    }
    // The end stays the end.
    std::string_view line;
    if (!reader.at_end() || reader.read_line(line)) finding("data after the end", 0);
    reader.close();
  } catch (const bw::Failure& failure) {
    std::fprintf(stderr, "log reader: error %d\n", failure.number);
    std::abort();
  }
  if (files.open_handles() != 0) finding("the log stays open", 0);
  return 0;
}
