#include "summariser/run.h"

#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "base/log_names.h"
#include "channels/fatal_error.h"
#include "channels/file_sink.h"
#include "channels/log_reader.h"
#include "channels/report_channel.h"
#include "console/console.h"
#include "summariser/call_records_json.h"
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
// error alike. Made at once, before the banner: the tables and the buffers, so that a machine
// without the memory for them is told so before anything else happens.
struct Held {
  explicit Held(platform::Host& host)
      : console(host.video(), host.keyboard()),
        // The host knows the file read as soon as it is open, for the line of a stopped run.
        log(host.files(),
            [&host](const platform::FileIdentity& read) { host.watch_log_read(read); }),
        report(report_outlets(host), console),
        calls(host.memory()) {}
  Console console;
  LogReader log;         // open while the log is read
  ReportChannel report;  // open from the report's open to its close
  CallTable calls;
};

// A log that holds data but no CR line end reads by the same rules as any other, without a
// failure: its lines run together into 255-byte pieces, and only a piece that happens to begin
// with ">" is an event line. Said once the console is done, on standard error alone.
constexpr std::string_view kNoCrLineEnds =
    "bwlogsum: warning: BW.LOG has no CR line ends, so no event line was read as one; it was "
    "likely copied through a tool that turned CR LF into LF: give it CR LF line ends again "
    "(unix2dos does) and run the program on it once more\n";

// A log that gave the scan no event line: the report is as empty as the rules make it, and the
// run ends as any other, but the operator is told, once the console is done, on standard error
// alone. The usual cause is a log rotated away under the board's feet.
constexpr std::string_view kEmptyLog =
    "bwlogsum: warning: BW.LOG is empty, so the report holds no call; a log rotated away leaves "
    "an empty one in its place (as logrotate's create does): the day's calls are then in the "
    "rotated file\n";
constexpr std::string_view kNoEventLine =
    "bwlogsum: warning: BW.LOG holds no event line (none begins with \">\"), so the report holds "
    "no call; a log rotated away and begun afresh holds none yet: the day's calls are then in the "
    "rotated file\n";

// How each of the warnings above begins.
constexpr std::string_view kWarningAboutTheLog = "bwlogsum: warning: BW.LOG";

// What the log the scan read calls for on standard error: one warning at most, the more telling
// one where two would apply. A log that the command line names is named as given; what a
// rotation leaves is said only of the board's own log.
Hint warning_about(const LogReader& log, bool event_line_met, const LogToRead& which) {
  std::string_view warning;
  if (log.read_no_cr_line_end()) {
    warning = kNoCrLineEnds;
  } else if (!event_line_met) {
    warning = log.was_empty() ? kEmptyLog : kNoEventLine;
  }
  if (warning.empty() || which.given.empty()) return Hint::fixed(warning);
  std::string_view words = warning.substr(kWarningAboutTheLog.size());
  if (warning != kNoCrLineEnds) words = words.substr(0, words.find(';'));
  return Hint::made([&] {
    std::string told = "bwlogsum: warning: " + log_shown_on_standard_error(which);
    told += words;
    if (!told.ends_with('\n')) told += '\n';
    return told;
  });
}

// The calls as data into the file that the command line names, `path`: written whole and closed,
// or the run stops with the error of that failure, as a report file's would.
void write_calls_file(platform::Files& files, std::string_view path, const CallTable& calls,
                      const SummaryDate& date) {
  int handle = -1;
  check(files.create_given(path, handle), BW_HERE);
  FileSink sink(files, handle);
  write_call_records_json(calls, date, sink, BW_HERE);
  sink.close(BW_HERE);
}

}  // namespace

int run_program(platform::Host& host, const CommandLine& line) {
  const Options& options = line.options;
  std::unique_ptr<Held> held;
  try {
    held = std::make_unique<Held>(host);
  } catch (const std::bad_alloc&) {
    return tell_program_too_big([&](std::string_view text) { host.write_standard_output(text); },
                                [&] { return host.console_on_terminal(); },
                                [&](std::string_view text) { host.write_standard_error(text); });
  }

  std::optional<Failure> failure;
  Hint warning;
  try {
    // A run that archives the log holds the directory from before its banner to its end: a
    // second one ends at once.
    if (line.archives_log()) check(host.hold_directory(), BW_HERE);
    // The console says the log keeps its name whether N or a log named on the command line
    // keeps it.
    Options shown = options;
    shown.archive_log = line.archives_log();
    start_up(held->console, host.clock(), shown);
    // The day the command line gives the log, or the day before the run.
    const SummaryDate date = line.date ? *line.date : day_before(host.clock().now());
    const std::string archive = archive_name(date);
    const LogToRead which{line.log ? std::string_view(*line.log) : std::string_view(), archive};
    if (line.log) {
      host.watch_given_log(*line.log);
    } else {
      host.watch_log(kLogName, archive);
    }
    const bool event_line_met = scan_log(held->log, held->console, held->calls, which);
    warning = warning_about(held->log, event_line_met, which);
    write_report(held->report, held->console, held->calls, date, options);
    // Whole before the report is closed, which is when a print command is given it: calls that
    // could not be written never follow a report that was printed.
    if (line.json) write_calls_file(host.files(), *line.json, held->calls, date);
    // Closed before the log is archived: a report lost at its close keeps the log as it is.
    held->report.close();
    wrap_up(host.files(), host.clock(), held->console, date, line.archives_log(),
            held->log.identity());
  } catch (const Failure& raised) {
    failure = raised;  // its hint is shared, not copied: this takes no memory
  } catch (const std::bad_alloc&) {
    // Memory that ran out where no failure of the run's own was raised: still error 14, at a
    // place of its own.
    failure = Failure{error::out_of_string_space, BW_HERE, {}};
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
  if (!warning.empty()) host.write_standard_error(warning.words());
  // Last, so that it follows the transcript where both reach one reader (a cron mail), and,
  // on a terminal, the screen that the console has given back: the line below its last one.
  try {
    if (failure) host.write_standard_error(diagnostic_line(*failure));
  } catch (const std::bad_alloc&) {
  }
  return failure ? failure->number : 0;
}

}  // namespace bw
