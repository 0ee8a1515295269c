// Writes the synthetic board log of the benchmarks (log_generator.h) to FILE. The same options
// give the same bytes.
//
//   bench_make_log [--calls N] [--days D] [--seed S] FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "log_generator.h"

namespace {

struct Options {
  bench::LogOptions log;
  const char* path = nullptr;
};

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: bench_make_log [--calls N] [--days D] [--seed S] FILE\n");
  std::exit(2);
}

// Options and FILE may come in any order. An option typed last, with no value after it, matches
// none of the value branches and begins with "-", so it ends in usage(), as does a second file
// name.
Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--calls" && has_value) {
      options.log.calls = std::atol(argv[++i]);
    } else if (arg == "--days" && has_value) {
      options.log.days = std::atoi(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      options.log.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (!arg.starts_with("-") && !options.path) {
      options.path = argv[i];
    } else {
      usage();
    }
  }
  // Zero calls pass; a day count of zero or less passes too, and write_log then derives one from
  // the calls.
  if (!options.path || options.log.calls < 0) usage();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  // Binary mode keeps the "\r\n" that LogLines writes as it is on every platform.
  std::FILE* out = std::fopen(options.path, "wb");
  if (!out) {
    std::perror(options.path);
    return 1;
  }
  bench::write_log(options.log, [out](std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
      std::perror("bench_make_log: write");
      std::exit(1);
    }
  });
  // write_log has flushed its last piece by the time it returns, but stdio may still hold bytes,
  // so a full disk can first show here.
  if (std::fclose(out) != 0) {
    std::perror(options.path);
    return 1;
  }
  return 0;
}
