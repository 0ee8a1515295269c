#include "summariser/run.h"

#include <cstdio>
#include <new>
#include <optional>

#include "channels/fatal_error.h"

namespace bw {

Run::Run(platform::Host& host_)
    : host(host_),
      console(host_.video(), host_.keyboard()),
      log(host_.files()),
      report(host_, console) {}

namespace {

std::string two_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

std::string time_text(Run& run) {
  const platform::DateTime now = run.host.clock().now();
  return two_digits(now.hour) + ":" + two_digits(now.minute) + ":" + two_digits(now.second);
}

std::string date_text(Run& run) {
  const platform::DateTime now = run.host.clock().now();
  char year[8];
  std::snprintf(year, sizeof year, "%04d", now.year % 10000);
  return two_digits(now.month) + "-" + two_digits(now.day) + "-" + year;
}

int run_program(platform::Host& host) {
  // The start-up check: the first allocation of the tables and buffers.
  std::unique_ptr<Run> run;
  try {
    run = std::make_unique<Run>(host);
  } catch (const std::bad_alloc&) {
    host.write_standard_output("Program too big to fit in memory");
    return error::out_of_memory;
  }

  std::optional<Failure> failure;
  try {
    start_up(*run);
    find_summary_date(*run);
    scan_log(*run);
    write_report(*run);
    // Closed before the log is archived: a report lost at its close keeps the log as it is.
    run->report.close();
    wrap_up(*run);
  } catch (const Failure& raised) {
    failure = raised;
  } catch (const std::bad_alloc&) {
    // Memory that no step asked for by name: still error 14, at a place of its own.
    failure = Failure{error::out_of_string_space, BW_HERE};
  }
  // The end of the program, after a normal end and a fatal error alike. Memory may have run
  // out: the table's room is given back first, and nothing here may end the program otherwise.
  if (failure) run->calls.discard();
  try {
    if (failure) report_fatal_error(run->console, *failure);
  } catch (const std::bad_alloc&) {
  }
  run->log.close_quietly();
  run->report.close_quietly();
  try {
    run->console.finish();
  } catch (const std::bad_alloc&) {
  }
  return failure ? failure->number : 0;
}

}  // namespace bw
