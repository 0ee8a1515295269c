// Times the log scan alone: BW.LOG of a directory read into the call table through the real
// file layer, with the console a transcript that goes nowhere. Prints one "key value" line per
// figure.
//
//   bench_scan [--runs N] DIR
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "channels/log_reader.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/transcript_view.h"
#include "posix/file_system.h"
#include "posix/large_pages.h"
#include "summariser/call_table.h"
#include "summariser/scan.h"

namespace {

struct ScanResult {
  double seconds = 0;
  std::size_t calls = 0;
  std::size_t text_bytes = 0;
};

// Each run builds its own files, console, reader and table, so none starts with the calls of the
// one before. Building them comes before the clock starts, and tearing them down comes after it
// stops, so neither is in the figure.
ScanResult scan_once() {
  bw::TranscriptView video([](std::string_view) {});
  bw::NoKeyboard keyboard;
  bw::platform::PosixFiles files;
  bw::platform::PosixMemory memory;
  bw::Console console(video, keyboard);
  bw::LogReader log(files);
  auto calls = std::make_unique<bw::CallTable>(memory);
  const auto start = std::chrono::steady_clock::now();
  try {
    bw::scan_log(log, console, *calls);
  } catch (const bw::Failure& failure) {
    std::fprintf(stderr, "bench_scan: error %d at %d\n", failure.number, failure.where.value());
    // Ends the whole benchmark: main prints its figures only after the last run, so a failed scan
    // leaves none on standard output.
    std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(end - start).count(), calls->current_index(),
          calls->text_bytes()};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  const char* dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      // At least one run, since the median and the minimum below need an element.
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!dir) {
      dir = argv[i];
    } else {
      // A second directory name clears the first, which leads to the usage message.
      dir = nullptr;
      break;
    }
  }
  if (!dir) {
    std::fprintf(stderr, "usage: bench_scan [--runs N] DIR (DIR holds BW.LOG)\n");
    return 2;
  }
  // The log is named by the bare "BW.LOG" below, so the directory must be current first.
  if (chdir(dir) != 0) {
    std::perror(dir);
    return 1;
  }
  std::error_code ignored;
  const auto log_bytes = std::filesystem::file_size("BW.LOG", ignored);

  std::vector<double> seconds;
  ScanResult last;
  for (int i = 0; i < runs; ++i) {
    last = scan_once();
    seconds.push_back(last.seconds);
  }
  // Sorted, the fastest run is at the front and the median at size / 2: the third of 5 runs, and
  // for 4 runs the slower of the middle two.
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  rusage usage{};
  // The peak is that of the whole process over all its runs, not of one scan.
  getrusage(RUSAGE_SELF, &usage);

  std::printf("log_bytes %llu\n", static_cast<unsigned long long>(log_bytes));
  std::printf("runs %d\n", runs);
  std::printf("scan_seconds_median %.6f\n", median);
  std::printf("scan_seconds_min %.6f\n", seconds.front());
  // Megabytes are decimal: 50,000,000 bytes in a median of 0.25 s print as 200.0. A median of zero
  // prints 0.0 instead of dividing by it.
  std::printf("scan_mb_per_s %.1f\n",
              median > 0 ? static_cast<double>(log_bytes) / 1e6 / median : 0.0);
  std::printf("calls %zu\n", last.calls);
  std::printf("text_bytes %zu\n", last.text_bytes);
  std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
  return 0;
}
