#include "summariser/run.h"

#include <cstdio>
#include <new>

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

  int status = 0;
  try {
    start_up(*run);
    find_summary_date(*run);
    scan_log(*run);
    write_report(*run);
    wrap_up(*run);
  } catch (const Failure& failure) {
    report_fatal_error(run->console, failure);
    status = failure.number;
  } catch (const std::bad_alloc&) {
    // Memory that no step asked for by name: still error 14, at a place of its own.
    const Failure failure{error::out_of_string_space, BW_HERE};
    report_fatal_error(run->console, failure);
    status = failure.number;
  }
  // The end of the program, after a normal end and a fatal error alike.
  run->log.close_quietly();
  run->report.close_quietly();
  run->console.finish();
  return status;
}

}  // namespace bw
