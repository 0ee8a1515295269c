// Runs a program several times and times each run from start to end: wall time, processor
// time and peak resident memory of the child. By default the child runs without a terminal,
// as from cron: a session of its own, standard input from /dev/null, its output to a file.
//
//   bench_spawn [--runs N] [--dir DIR] [--output FILE] [--terminal] [--result FILE]
//               [--empty FILE] -- PROGRAM ARGS...
//
// --terminal keeps the caller's terminal and standard streams (for a run inside tmux);
// --result writes the figures to FILE instead of the standard output; --empty makes FILE an
// empty file before each run and syncs its file system, untimed, so that every run starts alike
// and none pays for the writeback of the one before.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "empty_file.h"

namespace {

struct Options {
  int runs = 5;
  const char* dir = nullptr;
  const char* output = "/dev/null";
  const char* result = nullptr;
  const char* empty = nullptr;
  bool terminal = false;
  char** program = nullptr;
};

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench_spawn [--runs N] [--dir DIR] [--output FILE] [--terminal] "
               "[--result FILE] [--empty FILE] -- PROGRAM ARGS...\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--runs" && has_value) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dir" && has_value) {
      options.dir = argv[++i];
    } else if (arg == "--output" && has_value) {
      options.output = argv[++i];
    } else if (arg == "--result" && has_value) {
      options.result = argv[++i];
    } else if (arg == "--empty" && has_value) {
      options.empty = argv[++i];
    } else if (arg == "--terminal") {
      options.terminal = true;
    } else {
      usage();
    }
  }
  if (i >= argc) usage();
  options.program = argv + i;
  return options;
}

struct Sample {
  double wall = 0;
  double cpu = 0;
  long peak_kib = 0;
  int status = 0;
};

Sample run_once(const Options& options) {
  if (options.empty) bw::bench::make_empty(options.empty);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("bench_spawn: fork");
    std::exit(1);
  }
  if (child == 0) {
    if (options.dir && chdir(options.dir) != 0) _exit(126);
    if (!options.terminal) {
      setsid();
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(options.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(options.program[0], options.program);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("bench_spawn: wait4");
    std::exit(1);
  }
  const auto end = std::chrono::steady_clock::now();
  Sample sample;
  sample.wall = std::chrono::duration<double>(end - start).count();
  sample.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  sample.peak_kib = usage.ru_maxrss;
  sample.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  std::vector<double> wall, cpu;
  long peak = 0;
  int status = 0;
  for (int i = 0; i < options.runs; ++i) {
    const Sample sample = run_once(options);
    wall.push_back(sample.wall);
    cpu.push_back(sample.cpu);
    peak = std::max(peak, sample.peak_kib);
    if (sample.status != 0) status = sample.status;
  }
  std::FILE* out = options.result ? std::fopen(options.result, "w") : stdout;
  if (!out) {
    std::perror(options.result);
    return 1;
  }
  std::fprintf(out, "runs %d\n", options.runs);
  std::fprintf(out, "wall_seconds_median %.6f\n", median(wall));
  std::fprintf(out, "wall_seconds_min %.6f\n", *std::min_element(wall.begin(), wall.end()));
  std::fprintf(out, "cpu_seconds_median %.6f\n", median(cpu));
  std::fprintf(out, "peak_rss_kib %ld\n", peak);
  std::fprintf(out, "exit_status %d\n", status);
  if (out != stdout) std::fclose(out);
  return 0;
}
