// Any bytes as BW.LOG, a whole run with the report to a file: the run ends normally and the
// report keeps its frame, whatever the log holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fake_host.h"
#include "reference_log_reader.h"
#include "summariser/run.h"
#include "summariser/scan.h"

namespace {

// Aborting makes the fuzzer count the run as a crash and keep the input that caused it.
[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "whole run: %s\n", what);
  std::abort();
}

// The report to a file, the log kept under its name.
constexpr std::string_view kArguments[] = {"NFREPORT.TXT"};

// Sections are told by exact lines: a rule is 77 dashes and nothing else, so one dash more or less
// counts as a missing rule.
const std::string kRule(77, '-');
const std::string_view kHeaders[] = {
    "    CALL SUMMARY                                                 * - New User",
    "    UPLOAD SUMMARY                                               * - New User",
    "    DOWNLOAD SUMMARY                                             * - New User",
    "    MESSAGING SUMMARY                                            * - New User",
    "    EXTERNAL PROGRAM SUMMARY                                     * - New User",
};
// The date is compared along with the rest, so the report must carry June 14 in its title on every
// run.
const std::string kStart =
    "\r\nBrindlewharf Log Summary, by Pelmorand Communications. Log for June 14 \r\n";

// Splits at CR LF pairs only, so a lone CR or LF stays inside its line. "a\r\n\r\nb" gives "a", ""
// and "b", and a CR LF at the very end adds no empty line after it. The lines are views into
// `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A call row on a file, where only a line end brings the column back to 1.
void call_row(std::string& out, std::string_view line, std::string_view name) {
  // Columns count from 1. For the line "5 14:30" and the name "AL", "5 " leaves column 3, four
  // blanks lead to 7, the name ends at 9, and 21 blanks lead to 30, where "14:30" goes.
  std::size_t column = 1;
  const auto advance = [&](std::size_t to) {
    // Only a column already past the target breaks the line. A name of 23 characters ends exactly
    // at column 30 and touches the text after it; one of 24 pushes that text to a new line.
    if (column > to) {
      out += "\r\n";
      column = 1;
    }
    out.append(to - column, ' ');
    column = to;
  };
  // The first blank parts the line and stays with the first part. Without one, nothing goes before
  // the name and the whole line follows it.
  const std::size_t blank = line.find(' ');
  if (blank != std::string_view::npos) {
    out += line.substr(0, blank + 1);
    column += blank + 1;
  }
  advance(7);
  out += name;
  column += name.size();
  advance(30);
  out += blank == std::string_view::npos ? line : line.substr(blank + 1);
  out += "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string log(reinterpret_cast<const char*>(data), size);
  bw::testing::FakeHost host;
  host.files_.files["BW.LOG"] = log;
  host.keyboard_.is_present = false;
  const int status = bw::run_program(host, bw::read_command_line(kArguments));
  if (status != 0) {
    std::fprintf(stderr, "whole run: exit status %d\n", status);
    std::abort();
  }
  if (host.files_.files.at("BW.LOG") != log) finding("the log changed");
  if (host.files_.files.size() != 2) finding("files other than the log and the report");
  const std::string& report = host.files_.files.at("REPORT.TXT");

  if (report.rfind(kStart, 0) != 0) finding("title");
  if (report.size() < 2 || report.substr(report.size() - 2) != "\r\n") finding("last line end");

  // Each section header once, in order, between two rules.
  const auto lines = lines_of(report);
  std::size_t next = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t h = 0; h < std::size(kHeaders); ++h) {
      if (lines[i] != kHeaders[h]) continue;
      if (h != next) finding("section header out of order or repeated");
      if (i == 0 || i + 1 == lines.size() || lines[i - 1] != kRule || lines[i + 1] != kRule) {
        finding("section header without its rules");
      }
      ++next;
    }
  }
  if (next != std::size(kHeaders)) finding("section header missing");

  // Line ends are CR LF only, unless the log's own lines carry CR or LF bytes into the report.
  bool log_lines_plain = true;
  bw::testing::ReferenceLogReader reader(log);
  while (const auto line = reader.read_line()) {
    if (line->find_first_of("\r\n") != std::string::npos) log_lines_plain = false;
  }
  if (log_lines_plain) {
    for (std::size_t i = 0; i < report.size(); ++i) {
      const bool cr = report[i] == '\r', lf = report[i] == '\n';
      if (cr && (i + 1 == report.size() || report[i + 1] != '\n')) finding("CR without LF");
      if (lf && (i == 0 || report[i - 1] != '\r')) finding("LF without CR");
    }
  }

  // The call summary: one row for each call that has a name, none for the others.
  bw::testing::FakeHost again;
  again.files_.files["BW.LOG"] = log;
  bw::Console console(again.video_, again.keyboard_);
  bw::LogReader log_reader(again.files_);
  bw::CallTable calls;
  try {
    bw::scan_log(log_reader, console, calls);
  } catch (const bw::Failure&) {
    finding("the scan failed on its own");
  }
  std::string rows;
  for (std::size_t call = 1; call <= calls.current_index(); ++call) {
    if (!calls.name_entry(call).empty())
      call_row(rows, calls.call_line(call), calls.name_entry(call));
  }
  const std::string call_head =
      kRule + "\r\n" + std::string(kHeaders[0]) + "\r\n" + kRule + "\r\n\r\n";
  const std::string upload_head = "\r\n" + kRule + "\r\n" + std::string(kHeaders[1]) + "\r\n";
  const std::size_t from = report.find(call_head);
  const std::size_t to = report.find(upload_head);
  if (from == std::string::npos || to == std::string::npos || to < from + call_head.size()) {
    finding("call summary not found");
  }
  if (report.substr(from + call_head.size(), to - from - call_head.size()) != rows) {
    finding("call summary rows");
  }
  return 0;
}
