// The floor under the report file's one write per text: the same write(2) calls, with the same
// sizes and in the same order, as a bare loop.
//
//   bench_floor record [--format perf|strace] [--expect-bytes B] SIZES < TRACE
//   bench_floor replay SIZES CONTENT OUT
//
// record reads a trace of a real run's writes and keeps the sizes of those to the one
// descriptor above 2 (the report; the transcript on 1 and 2 is left out), one a line, in
// SIZES. A perf trace is the output of
//   perf script --ns -F tid,time,trace
// for syscalls:sys_enter_write; a strace trace that of
//   strace -f -qq -e trace=write -e raw=write -e signal=none -o TRACE
// Some perf builds deliver a sample twice: one thread cannot enter two calls in the same
// nanosecond, so a record with the time and thread of the one before it is dropped. With
// --expect-bytes, the sizes must add up to B (the report's size): a lost sample or one doubled
// some other way would not. The trace is judged here, where it is read, so that a caller can
// try another way of tracing when it fails.
//
// replay writes CONTENT (the report of a run like the traced one) to OUT in pieces of those
// sizes, each in one write(2), once, and prints the figures as "key value" lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "empty_file.h"

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench_floor record [--format perf|strace] [--expect-bytes B] SIZES < TRACE\n"
               "       bench_floor replay SIZES CONTENT OUT\n");
  std::exit(2);
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s\n", what.c_str());
  std::exit(1);
}

// A number after `key` in `line`, decimal or 0x hexadecimal; false when there is none.
bool number_after(std::string_view line, std::string_view key, unsigned long long& value) {
  const auto at = line.find(key);
  if (at == std::string_view::npos) return false;
  std::string_view rest = line.substr(at + key.size());
  int base = 10;
  if (rest.starts_with("0x")) {
    rest.remove_prefix(2);
    base = 16;
  }
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, base);
  return error == std::errc() && end != rest.data();
}

struct Write {
  unsigned long long fd = 0;
  unsigned long long size = 0;
};

// "  27194 4152.817875123: fd: 0x00000003, buf: 0x5614516f9ec8, count: 0x00000002"
bool perf_write(std::string_view line, Write& write, std::string_view& stamp) {
  if (!number_after(line, "fd: ", write.fd) || !number_after(line, "count: ", write.size)) {
    return false;
  }
  const auto colon = line.find(": fd: ");
  stamp = line.substr(0, colon);
  return true;
}

// "27194 write(0x3, 0x5614516f9ec8, 0x2) = 0x2"; a call split by another thread's is taken from
// its "<unfinished ...>" half, which holds the arguments.
bool strace_write(std::string_view line, Write& write) {
  const auto call = line.find("write(");
  if (call == std::string_view::npos) return false;
  line.remove_prefix(call);
  if (!number_after(line, "write(", write.fd)) return false;
  const auto last_comma = line.rfind(", ", line.find(')'));
  return last_comma != std::string_view::npos &&
         number_after(line.substr(last_comma), ", ", write.size);
}

int record(int argc, char** argv) {
  bool perf = true;
  const char* out_name = nullptr;
  long long expected = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--format" && i + 1 < argc) {
      const std::string_view format = argv[++i];
      if (format != "perf" && format != "strace") usage();
      perf = format == "perf";
    } else if (arg == "--expect-bytes" && i + 1 < argc) {
      expected = std::atoll(argv[++i]);
    } else if (!out_name) {
      out_name = argv[i];
    } else {
      usage();
    }
  }
  if (!out_name) usage();

  std::vector<unsigned long long> sizes;
  unsigned long long report_fd = 0, bytes = 0, doubled = 0;
  std::string line, last_stamp;
  while (std::getline(std::cin, line)) {
    Write write;
    std::string_view stamp;
    if (!(perf ? perf_write(line, write, stamp) : strace_write(line, write))) continue;
    if (perf) {
      if (stamp == last_stamp) {
        ++doubled;
        continue;
      }
      last_stamp = stamp;
    }
    if (write.fd <= 2) continue;
    if (report_fd == 0) report_fd = write.fd;
    if (write.fd != report_fd) {
      fail("writes to descriptors " + std::to_string(report_fd) + " and " +
           std::to_string(write.fd) + ": which one is the report?");
    }
    sizes.push_back(write.size);
    bytes += write.size;
  }
  if (sizes.empty()) fail("no writes to a descriptor above 2 in the trace");
  if (expected >= 0 && bytes != static_cast<unsigned long long>(expected)) {
    fail("the traced writes add up to " + std::to_string(bytes) + " bytes, not " +
         std::to_string(expected) + ": the trace lost or doubled writes");
  }

  std::ofstream out(out_name);
  for (const auto size : sizes) out << size << '\n';
  if (!out.flush()) fail(std::string("cannot write ") + out_name);
  std::printf("fd %llu\nwrites %zu\nbytes %llu\ndoubled_samples %llu\n", report_fd, sizes.size(),
              bytes, doubled);
  return 0;
}

std::vector<std::size_t> read_sizes(const char* name) {
  std::ifstream in(name);
  if (!in) fail(std::string("cannot read ") + name);
  std::vector<std::size_t> sizes;
  std::size_t size = 0;
  while (in >> size) sizes.push_back(size);
  return sizes;
}

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) fail(std::string("cannot read ") + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One replay, from the open to the close, as the program's report sees its file. The file is
// emptied first, untimed, as bench_spawn --empty does for the program's runs.
double replay_once(const std::vector<std::size_t>& sizes, const std::string& content,
                   const char* out_name) {
  bw::bench::make_empty(out_name);
  const auto start = std::chrono::steady_clock::now();
  const int fd = open(out_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fail(std::string(out_name) + ": " + std::strerror(errno));
  std::size_t at = 0;
  for (const auto size : sizes) {
    // record has checked the sizes against the traced report; this only keeps a CONTENT that
    // is not that report from being read past its end.
    if (size > content.size() - at) fail("the sizes run past the end of the content");
    if (write(fd, content.data() + at, size) != static_cast<ssize_t>(size)) {
      fail(std::string("write to ") + out_name + " failed or was short");
    }
    at += size;
  }
  if (close(fd) != 0) fail(std::string(out_name) + ": " + std::strerror(errno));
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - start).count();
}

int replay(int argc, char** argv) {
  if (argc != 5) usage();
  const auto sizes = read_sizes(argv[2]);
  const std::string content = read_file(argv[3]);
  const double seconds = replay_once(sizes, content, argv[4]);
  std::printf("writes %zu\nwall_seconds %.6f\n", sizes.size(), seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage();
  const std::string_view mode = argv[1];
  if (mode == "record") return record(argc, argv);
  if (mode == "replay") return replay(argc, argv);
  usage();
}
