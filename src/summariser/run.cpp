#include "summariser/run.h"

#include <memory>
#include <new>
#include <optional>

#include "channels/console.h"
#include "channels/fatal_error.h"
#include "channels/log_reader.h"
#include "channels/report_channel.h"
#include "summariser/call_table.h"
#include "summariser/report.h"
#include "summariser/scan.h"
#include "summariser/start_up.h"
#include "summariser/summary_date.h"
#include "summariser/wrap_up.h"

namespace bw {

BW_LOCATION_RANGE(7000);

namespace {

// What the end of the program finishes, closes or gives back, after a normal end and a fatal
// error alike. Made at once, as the start-up check: the tables and the buffers.
struct Held {
  explicit Held(platform::Host& host)
      : console(host.video(), host.keyboard()),
        log(host.files()),
        report(host, console),
        calls(host.memory()) {}
  Console console;
  LogReader log;         // open while the log is read
  ReportChannel report;  // open from the report's open to its close
  CallTable calls;
};

}  // namespace

int run_program(platform::Host& host) {
  std::unique_ptr<Held> held;
  try {
    held = std::make_unique<Held>(host);
  } catch (const std::bad_alloc&) {
    host.write_standard_output("Program too big to fit in memory");
    return error::out_of_memory;
  }

  std::optional<Failure> failure;
  try {
    const Options options = start_up(held->console, host.clock(), host.command_tail());
    const SummaryDate date = day_before(host.clock().now());
    scan_log(held->log, held->console, held->calls);
    write_report(held->report, held->console, held->calls, date, options);
    // Closed before the log is archived: a report lost at its close keeps the log as it is.
    held->report.close();
    wrap_up(host.files(), host.clock(), held->console, date, options.archive_log);
  } catch (const Failure& raised) {
    failure = raised;
  } catch (const std::bad_alloc&) {
    // Memory that no step asked for by name: still error 14, at a place of its own.
    failure = Failure{error::out_of_string_space, BW_HERE};
  }
  // Memory may have run out: the table's room is given back first, and nothing here may end
  // the program otherwise.
  if (failure) held->calls.discard();
  try {
    if (failure) report_fatal_error(held->console, *failure);
  } catch (const std::bad_alloc&) {
  }
  held->log.close_quietly();
  held->report.close_quietly();
  try {
    held->console.finish();
  } catch (const std::bad_alloc&) {
  }
  return failure ? failure->number : 0;
}

}  // namespace bw
