// The summary report: a title line and five sections from the call table, on the device chosen
// at start-up, with a pause after each of the first four sections when it goes to the screen.
#include <string_view>

#include "summariser/run.h"

namespace bw {

namespace {

constexpr std::string_view kProgress = "\xFE Producing log summary... ";
constexpr std::string_view kTitle =
    "Brindlewharf Log Summary, by Pelmorand Communications. Log for ";
constexpr std::string_view kRule =
    "-----------------------------------------------------------------------------";
constexpr std::string_view kCallHeader =
    "    CALL SUMMARY                                                 * - New User";
constexpr std::string_view kUploadHeader =
    "    UPLOAD SUMMARY                                               * - New User";
constexpr std::string_view kDownloadHeader =
    "    DOWNLOAD SUMMARY                                             * - New User";
constexpr std::string_view kMessagingHeader =
    "    MESSAGING SUMMARY                                            * - New User";
constexpr std::string_view kProgramHeader =
    "    EXTERNAL PROGRAM SUMMARY                                     * - New User";
constexpr std::string_view kUserPrefix = "----- User: ";
constexpr std::string_view kMessagePrefix = "Msg ";
constexpr std::string_view kPause = "\xFE Press any key to continue...";

constexpr int kNameColumn = 7;
constexpr int kRestColumn = 30;
constexpr int kSecondMessageColumn = 40;

void write_line(ReportChannel& report, std::string_view text) {
  report.write_text(text);
  report.line_end();
}

void section_head(ReportChannel& report, std::string_view header) {
  report.line_end();
  write_line(report, kRule);
  write_line(report, header);
  write_line(report, kRule);
}

// The speed text up to its blank, the name entry at column 7, the rest of the call line at 30.
void call_row(ReportChannel& report, const CallTable& calls, std::size_t call) {
  const std::string_view line = calls.call_line(call);
  const std::size_t blank = line.find(' ');
  if (blank != std::string_view::npos) report.write_text(line.substr(0, blank + 1));
  report.advance_to_column(kNameColumn);
  report.write_text(calls.name_entry(call));
  report.advance_to_column(kRestColumn);
  report.write_text(blank == std::string_view::npos ? line : line.substr(blank + 1));
  report.line_end();
}

void user_line(ReportChannel& report, const CallTable& calls, std::size_t call) {
  report.line_end();
  report.write_text(kUserPrefix);
  report.write_text(calls.name_entry(call));
  report.line_end();
}

// A block for each call whose list holds items: an empty line, the user line, then the items.
template <typename WriteItems>
void user_blocks(ReportChannel& report, const CallTable& calls, ItemList list,
                 WriteItems&& write_items) {
  const std::size_t last = calls.current_index();
  for (std::size_t call = 1; call <= last; ++call) {
    if (!calls.has_items(call, list)) continue;
    user_line(report, calls, call);
    write_items(call);
  }
}

// Items in print zones, one line per caller however many there are.
void zone_blocks(ReportChannel& report, const CallTable& calls, ItemList list) {
  user_blocks(report, calls, list, [&](std::size_t call) {
    calls.for_each_item(call, list, [&](std::string_view item) {
      report.write_text(item);
      report.advance_to_zone();
    });
    report.line_end();
  });
}

// Messages two to a line, the second at column 40.
void message_blocks(ReportChannel& report, const CallTable& calls) {
  user_blocks(report, calls, ItemList::messages, [&](std::size_t call) {
    bool opens_pair = true;
    calls.for_each_item(call, ItemList::messages, [&](std::string_view message) {
      report.write_text(kMessagePrefix);
      report.write_text(message);
      if (opens_pair) {
        report.advance_to_column(kSecondMessageColumn);
      } else {
        report.line_end();
      }
      opens_pair = !opens_pair;
    });
    report.line_end();
  });
}

void program_blocks(ReportChannel& report, const CallTable& calls) {
  user_blocks(report, calls, ItemList::programs, [&](std::size_t call) {
    calls.for_each_item(call, ItemList::programs,
                        [&](std::string_view program) { write_line(report, program); });
  });
}

// Holds the screen between sections; only a report shown with the option S waits.
void section_pause(Run& run) {
  if (run.output_letter != "S") return;
  run.console.set_colour(colour::yellow, colour::black);
  run.console.write(kPause);
  run.console.line_end();
  run.console.wait_for_key();
  run.console.set_colour(colour::light_green, colour::black);
}

}  // namespace

void write_report(Run& run) {
  ReportChannel& report = run.report;
  const CallTable& calls = run.calls;

  run.console.write(kProgress);
  report.open_output(run.device_name);
  run.console.set_colour(colour::light_green, colour::black);

  report.line_end();
  report.write_text(kTitle);
  report.write_text(run.month_names[run.summary_month]);
  report.write_number(run.summary_day);
  report.line_end();

  section_head(report, kCallHeader);
  report.line_end();
  const std::size_t last = calls.current_index();
  for (std::size_t call = 1; call <= last; ++call) {
    if (!calls.name_entry(call).empty()) call_row(report, calls, call);
  }
  section_pause(run);

  section_head(report, kUploadHeader);
  zone_blocks(report, calls, ItemList::uploads);
  report.line_end();
  section_pause(run);

  section_head(report, kDownloadHeader);
  report.line_end();
  zone_blocks(report, calls, ItemList::downloads);
  section_pause(run);

  section_head(report, kMessagingHeader);
  report.line_end();
  message_blocks(report, calls);
  section_pause(run);

  section_head(report, kProgramHeader);
  report.line_end();
  program_blocks(report, calls);
}

}  // namespace bw
