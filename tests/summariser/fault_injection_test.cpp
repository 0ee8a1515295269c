// Every operation of a whole run fails once, in turn, with every failure it can meet: a system
// code, a device error, a short write, no memory, a printer status. Each run must end with the
// one fatal error report and its number, keep the log under its name and leave the report
// holding exactly what was written before the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "base/failure.h"
#include "fake_host.h"
#include "std_regex.h"
#include "summariser/call_records_json.h"
#include "summariser/run.h"
#include "typed_command_line.h"

namespace bw {
namespace {

using testing::FakeHost;
using testing::Operation;
using testing::typed_line;

// The error numbers of the system's codes and of the device errors written out here on their
// own, so that the program's tables are checked against them.
constexpr int kBySystemCode[] = {51, 51, 53, 76, 67, 75, 51, 51, 7,  51,
                                 51, 51, 51, 51, 51, 53, 75, 74, 53, 51};  // 19: above 18
constexpr int kByDeviceError[] = {70, 57, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};

// A day with every kind of event, and enough line noise that the log takes several reads.
std::string every_event_log() {
  std::string log =
      "---------- Board up, 14 Jun 1991\r\n"
      "> Jun 14 09:12:00 Nd1  Ada Quill on-line at 2400 baud\r\n"
      "> Jun 14 09:14:00 Nd1  Upload of C:\\UPLOADS\\ADVENT.ZIP\r\n"
      "> Jun 14 09:25:00 Nd1  Download of D:\\FILES\\NEWS.TXT\r\n"
      "> Jun 14 09:30:00 Nd1  Message #14 posted in area: General\r\n"
      "> Jun 14 09:31:00 Nd1  Message #9 deleted\r\n"
      "> Jun 14 09:37:00 Nd1  User off-line\r\n";
  for (int i = 0; i < 4500; ++i) log += "  (line noise)\r\n";
  log +=
      "> Jun 14 10:40:00 Nd1  Sam Birch on-line at 0 baud\r\n"
      "> Jun 14 10:40:00 Nd1  Name not in user file\r\n"
      "> Jun 14 10:50:00 Nd1  Message #3 posted in area: Sysop\r\n"
      "> Jun 14 11:20:00 Nd1  Shell to DOS\r\n"
      "> Jun 14 11:45:00 Nd1  User off-line\r\n"
      "> Jun 14 23:50:00 Nd1  Ada Quill on-line at 2400 baud\r\n";
  return log;
}

const std::string kLog = every_event_log();
constexpr const char* kReportName = "REPORT.TXT";
constexpr const char* kArchiveName = "BW140691.LOG";

// How a run ended, as the screen, the files and the exit status tell it.
struct Outcome {
  int status = -1;
  std::string error_line;  // the text left of the cursor on its row
  bool farewell = false;
  bool banner = false;
  std::optional<std::string> report;  // the report file, when it exists
  std::optional<std::string> log;     // BW.LOG
  std::optional<std::string> archive;
  std::string printed;
  std::string standard_output;
  std::string standard_error;
  std::vector<Operation> journal;
};

void prepare(FakeHost& host) {
  host.files_.files["BW.LOG"] = kLog;
  host.keyboard_.is_present = false;
  host.plan.keep_journal = true;
}

std::optional<std::string> file(const FakeHost& host, const std::string& name) {
  const auto it = host.files_.files.find(name);
  if (it == host.files_.files.end()) return std::nullopt;
  return it->second;
}

Outcome outcome_of(FakeHost& host, int status) {
  Outcome out;
  out.status = status;
  const Frame& frame = host.video_.last;
  out.error_line =
      testing::row_text(frame, frame.row).substr(0, static_cast<std::size_t>(frame.column - 1));
  const std::string screen = testing::screen_text(frame);
  out.farewell = screen.find("BW-Logsum down at") != std::string::npos;
  out.banner = screen.find("firing up at") != std::string::npos;
  out.report = file(host, kReportName);
  out.log = file(host, "BW.LOG");
  out.archive = file(host, kArchiveName);
  out.printed = host.printers_[0].printed;
  out.standard_output = host.standard_output;
  out.standard_error = host.standard_error;
  out.journal = host.plan.journal;
  return out;
}

Outcome run_with(const std::string& typed, int fail_at = 0, Status fail_with = Status::ok(),
                 bool short_write = false) {
  FakeHost host;
  prepare(host);
  host.plan.fail_at = fail_at;
  host.plan.fail_with = fail_with;
  host.plan.short_write = short_write;
  const int status = run_program(host, typed_line(typed));
  return outcome_of(host, status);
}

// The fatal error report: "Error", the number and the location as printed numbers.
int location_in(const std::string& error_line, int number) {
  static const std::regex form("Error (\\d+)  at pgm-ctr: (\\d+) ");
  std::smatch match;
  if (!std::regex_match(error_line, match, form) || std::stoi(match[1]) != number) return -1;
  return std::stoi(match[2]);
}

// The bytes the report file had been asked to store by the writes before operation `n`.
std::size_t written_before(const std::vector<Operation>& journal, std::size_t n) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (journal[i].kind == "write" && journal[i].name == kReportName) bytes += journal[i].bytes;
  }
  return bytes;
}

bool created_before(const std::vector<Operation>& journal, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (journal[i].kind == "create" && journal[i].name == kReportName) return true;
  }
  return false;
}

std::size_t rename_number(const std::vector<Operation>& journal) {
  for (std::size_t i = 0; i < journal.size(); ++i) {
    if (journal[i].kind == "rename") return i + 1;
  }
  return 0;
}

struct Kind {
  std::string label;
  Status status;
  bool short_write;
};

std::vector<Kind> failure_kinds(const std::string& operation) {
  std::vector<Kind> kinds;
  for (int code = 0; code <= 19; ++code) {
    kinds.push_back({"system code " + std::to_string(code), Status::system(code), false});
  }
  for (int code = 0; code <= 15; ++code) {
    kinds.push_back({"device error " + std::to_string(code), Status::device(code), false});
  }
  if (operation == "write") kinds.push_back({"short write", Status::ok(), true});
  if (operation == "close") kinds.push_back({"medium found full", Status::full(), false});
  return kinds;
}

// The number the run must end with, from the tables and the look-up's rule: a failed look-up
// of the log is "not found" whatever its cause.
int expected_number(const Operation& operation, const Kind& kind) {
  if (kind.short_write || kind.status.medium_full) return error::disk_full;
  if (operation.kind == "find") return error::file_not_found;
  return kind.status.device_error >= 0 ? kByDeviceError[kind.status.device_error]
                                       : kBySystemCode[kind.status.system_code];
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    clean = run_with(std::string(" F") + kReportName);
    ASSERT_EQ(clean.status, 0) << clean.error_line;
    ASSERT_TRUE(clean.report);
    ASSERT_EQ(clean.archive, kLog);
    // The report really holds every kind of event.
    for (const char* part : {"2400   Ada Quill", "local *Sam Birch", "ADVENT.ZIP", "NEWS.TXT",
                             "Msg #14 on General", "Msg #9  deleted", "Shell to DOS"}) {
      EXPECT_NE(clean.report->find(part), std::string::npos) << part;
    }
  }
  Outcome clean;
};

TEST_F(FaultInjection, EveryFileOperationFailsInTurnWithEveryFailureItCanMeet) {
  const std::vector<Operation>& journal = clean.journal;
  ASSERT_GT(journal.size(), 20u);
  ASSERT_NE(rename_number(journal), 0u);
  for (const char* kind : {"open_read", "size", "read", "create", "write", "close", "find"}) {
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(),
                            [&](const Operation& op) { return op.kind == kind; }))
        << "the sample run never meets " << kind;
  }

  std::set<int> write_locations;
  std::map<std::string, int> locations;
  for (std::size_t n = 1; n <= journal.size(); ++n) {
    const Operation& operation = journal[n - 1];
    int location = -1;
    for (const Kind& kind : failure_kinds(operation.kind)) {
      const std::string label = "operation " + std::to_string(n) + " (" + operation.kind + " " +
                                operation.name + "), " + kind.label;
      const Outcome out = run_with(std::string(" F") + kReportName, static_cast<int>(n),
                                   kind.status, kind.short_write);
      const int number = expected_number(operation, kind);
      EXPECT_EQ(out.status, number) << label;
      const int at = location_in(out.error_line, number);
      // Every operation is performed in a program file, which has its own thousand.
      EXPECT_GE(at, 1000) << label << ": \"" << out.error_line << "\"";
      // One place performs the operation, whatever its failure.
      if (location < 0) location = at;
      EXPECT_EQ(at, location) << label;
      if (operation.kind == "write") write_locations.insert(at);
      locations[operation.kind + " " + operation.name] = at;
      EXPECT_FALSE(out.farewell) << label;

      // Nothing comes after the rename but the farewell, so the log keeps its name.
      EXPECT_EQ(out.log, kLog) << label;
      EXPECT_FALSE(out.archive) << label;

      if (!created_before(journal, n)) {
        EXPECT_FALSE(out.report) << label;
      } else {
        std::size_t expected = written_before(journal, n);
        if (kind.short_write) expected += operation.bytes / 2;
        if (!out.report) {
          ADD_FAILURE() << label << ": no report";
          continue;
        }
        EXPECT_EQ(*out.report, clean.report->substr(0, expected)) << label;
      }
    }
  }
  // Distinct places give distinct numbers: the report's lines are written from many.
  EXPECT_GT(write_locations.size(), 5u);
  EXPECT_NE(locations["open_read BW.LOG"], locations[std::string("create ") + kReportName]);
}

struct MemoryRun {
  Outcome outcome;
  long allocations = 0;
};

// The fake host's files and video keep their bookkeeping out of the count: a real host's
// services allocate nothing on the program's behalf.
MemoryRun run_failing_allocation(long failing) {
  FakeHost host;
  prepare(host);
  // Read before the run, as main reads it: its allocations are main's, outside the count.
  const CommandLine line = typed_line(std::string(" F") + kReportName);
  testing::start_counting(failing);
  const int status = run_program(host, line);
  const long allocations = testing::stop_counting();
  return {outcome_of(host, status), allocations};
}

TEST_F(FaultInjection, EveryAllocationFailsInTurn) {
  const MemoryRun counted = run_failing_allocation(0);
  ASSERT_EQ(counted.outcome.status, 0);
  ASSERT_EQ(counted.outcome.report, clean.report);
  ASSERT_GT(counted.allocations, 0);

  int while_the_tables_are_made = 0, in_the_steps = 0;
  for (long n = 1; n <= counted.allocations; ++n) {
    const std::string label = "allocation " + std::to_string(n);
    const Outcome out = run_failing_allocation(n).outcome;
    if (!out.standard_output.empty()) {
      // While the tables are made at once, before the banner: their message alone.
      ++while_the_tables_are_made;
      EXPECT_EQ(out.standard_output, "Program too big to fit in memory") << label;
      EXPECT_EQ(out.standard_error,
                "bwlogsum: error 7: out of memory; program too big to fit in memory\n")
          << label;
      EXPECT_EQ(out.status, error::out_of_memory) << label;
      EXPECT_FALSE(out.banner) << label;
      EXPECT_EQ(out.log, kLog) << label;
      continue;
    }
    ++in_the_steps;
    EXPECT_EQ(out.status, error::out_of_string_space) << label;
    EXPECT_GE(location_in(out.error_line, error::out_of_string_space), 1000)
        << label << ": \"" << out.error_line << "\"";
    EXPECT_FALSE(out.farewell) << label;
    const bool renamed = rename_number(out.journal) != 0;
    if (renamed) {
      EXPECT_EQ(out.report, clean.report) << label << ": renamed before the report was complete";
      EXPECT_EQ(out.archive, kLog) << label;
      EXPECT_FALSE(out.log) << label;
    } else {
      EXPECT_EQ(out.log, kLog) << label;
      EXPECT_FALSE(out.archive) << label;
    }
    if (out.report) {
      const std::size_t written = written_before(out.journal, out.journal.size() + 1);
      EXPECT_EQ(*out.report, clean.report->substr(0, written)) << label;
    }
  }
  EXPECT_GT(while_the_tables_are_made, 0) << "the run's own tables never failed to fit";
  EXPECT_GT(in_the_steps, 0) << "no step asked for memory";
}

// The call records take one block of memory, asked for before anything is written: without it
// the writing ends with error 14 at the caller's line, and nothing reaches the sink.
TEST(CallRecordsFaults, NoRoomForTheBlockIsOutOfStringSpace) {
  CallTable calls;
  calls.set_name_entry({" ", "Ada Quill"});
  struct Kept final : ByteSink {
    std::string bytes;
    void write(std::string_view more, Location) override { bytes += more; }
  } sink;
  const Location here = BW_HERE;
  testing::start_counting(1);
  int number = 0, where = 0;
  try {
    write_call_records_json(calls, {14, 6, 1991, "140691"}, sink, here);
  } catch (const Failure& failure) {
    number = failure.number;
    where = failure.where.value();
  }
  EXPECT_EQ(testing::stop_counting(), 1);
  EXPECT_EQ(number, error::out_of_string_space);
  EXPECT_EQ(where, here.value());
  EXPECT_EQ(sink.bytes, "");
}

TEST(PrinterFaults, EveryByteOfAShortReportRefusedInTurn) {
  const auto print = [](std::map<int, std::uint8_t> status_at) {
    FakeHost host;
    host.files_.files["BW.LOG"] = "";
    host.keyboard_.is_present = false;
    host.printers_[0].status_at = std::move(status_at);
    const int status = run_program(host, typed_line(""));  // the printer
    return outcome_of(host, status);
  };
  const Outcome clean = print({});
  ASSERT_EQ(clean.status, 0);
  ASSERT_GT(clean.printed.size(), 500u);
  ASSERT_EQ(clean.archive, "");

  using namespace platform::printer_status;
  const struct {
    std::uint8_t status;
    int number;
  } refusals[] = {
      {out_of_paper, 27},
      {io_error, 57},
      {time_out, 24},
      {out_of_paper | io_error, 27},
      {io_error | time_out, 57},
      {static_cast<std::uint8_t>(printed | out_of_paper), 27},
  };
  for (std::size_t byte = 1; byte <= clean.printed.size(); ++byte) {
    for (const auto& refusal : refusals) {
      const std::string label =
          "byte " + std::to_string(byte) + ", status " + std::to_string(refusal.status);
      const Outcome out = print({{static_cast<int>(byte), refusal.status}});
      EXPECT_EQ(out.status, refusal.number) << label;
      EXPECT_GE(location_in(out.error_line, refusal.number), 1000)
          << label << ": \"" << out.error_line << "\"";
      EXPECT_EQ(out.printed, clean.printed.substr(0, byte - 1)) << label;
      EXPECT_EQ(out.log, "") << label;
      EXPECT_FALSE(out.archive) << label;
      EXPECT_FALSE(out.farewell) << label;
    }
  }
}

}  // namespace
}  // namespace bw
