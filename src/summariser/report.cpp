/*
 * Builds the summary by walking the call table once for each section and sending the text to the
 * report channel, while progress, colours and pauses go to the console. The four item sections
 * share one walk, which picks the calls and writes the user lines, and each passes in a callback
 * that lays out the items. The channel has to be opened before the first text. When it drops
 * output, the walks are skipped, but headings and pauses still take their course.
 */
#include "summariser/report.h"

#include <string_view>

namespace bw {

BW_LOCATION_RANGE(5000);

namespace {

// Entry m is month m. "Feburary" is spelled as the board's reports have always spelled it.
constexpr std::string_view kMonthNames[13] = {
    "",     "January", "Feburary",  "March",   "April",    "May",     "June",
    "July", "August",  "September", "October", "November", "December"};

constexpr std::string_view kProgress = "\xFE Producing log summary... ";
// Ends in a blank because the month name is written straight after it.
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
  // The blank stays with the first part: "2400 8N1" gives "2400 " here and "8N1" at column 30. A
  // line with no blank goes whole to column 30.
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
  if (report.drops_output()) return;
  // The current call is the last record, so its items are reported even when no logoff followed
  // them.
  const std::size_t last = calls.current_index();
  for (std::size_t call = 1; call <= last; ++call) {
    // The record's list bits answer this without a pass over its items, and a call without any
    // gets no user line.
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
    // Starts afresh for each call, so a caller's first message is never placed in the second
    // column.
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
    // Closes a half-filled line after an odd count. After an even count the line is already ended,
    // so this adds an empty one: three messages take two lines, four take two and an empty one.
    report.line_end();
  });
}

void program_blocks(ReportChannel& report, const CallTable& calls) {
  user_blocks(report, calls, ItemList::programs, [&](std::size_t call) {
    // Each program text ends its own line, so no line end is needed after the last.
    calls.for_each_item(call, ItemList::programs,
                        [&](std::string_view program) { write_line(report, program); });
  });
}

// Holds the screen between sections.
void section_pause(Console& console, bool pause) {
  if (!pause) return;
  console.set_colour(colour::yellow, colour::black);
  console.write_line(kPause);
  console.wait_for_key();
  // Back to the colour that write_report set after opening the channel, so the pause's yellow does
  // not carry into the next section.
  console.set_colour(colour::light_green, colour::black);
}

}  // namespace

void write_report(ReportChannel& report, Console& console, const CallTable& calls,
                  const SummaryDate& date, const Options& options) {
  const bool pause = options.pause_between_sections();
  console.write(kProgress);
  report.open_output(options.device_name, options.no_device);
  // Set after the progress text, which therefore keeps the colour the console had before.
  console.set_colour(colour::light_green, colour::black);

  report.line_end();
  report.write_text(kTitle);
  // The month is used as an index without a check, so it must be 1 to 12 to give a name; entry 0
  // is empty.
  report.write_text(kMonthNames[date.month]);
  report.write_number(date.day);
  report.line_end();

  section_head(report, kCallHeader);
  report.line_end();
  // The rows of a year of calls are most of the report; on the null device they go unbuilt.
  const std::size_t last = report.drops_output() ? 0 : calls.current_index();
  for (std::size_t call = 1; call <= last; ++call) {
    // A record opened by a logoff has an empty name entry until one is set, and gets no row here.
    // The item sections test only for items, so such a call can still appear there.
    if (!calls.name_entry(call).empty()) call_row(report, calls, call);
  }
  section_pause(console, pause);

  section_head(report, kUploadHeader);
  zone_blocks(report, calls, ItemList::uploads);
  // The extra line end follows the blocks here, whereas the other sections have theirs directly
  // under the heading.
  report.line_end();
  section_pause(console, pause);

  section_head(report, kDownloadHeader);
  report.line_end();
  zone_blocks(report, calls, ItemList::downloads);
  section_pause(console, pause);

  section_head(report, kMessagingHeader);
  report.line_end();
  message_blocks(report, calls);
  section_pause(console, pause);

  section_head(report, kProgramHeader);
  report.line_end();
  // When no call ran a program this writes nothing, and the report ends with the heading and its
  // empty line.
  program_blocks(report, calls);
}

}  // namespace bw
