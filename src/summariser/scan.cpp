#include "summariser/scan.h"

#include <string>
#include <string_view>

#include "base/host_text.h"
#include "base/log_names.h"
#include "base/text.h"
#include "platform/files.h"
#include "summariser/event_fields.h"
#include "summariser/progress_row.h"
#include "summariser/scan_phrases.h"

namespace bw {

BW_LOCATION_RANGE(4000);

namespace {

// The rules are written in the fields' own words: columns, positions, characters.
using namespace event_fields;

// The scan's state across lines, beside the table it fills.
class Scan {
 public:
  Scan(CallTable& calls, ProgressRow& progress) : calls_(calls), progress_(progress) {}

  // Every rule is tested on the line and acts on its own, in this order; only the logoff moves
  // on to the next call, after everything else.
  void event(std::string_view line) {
    static_assert(LogReader::kReadAhead >= PhrasePositions::kReadAhead);
    const PhrasePositions phrases(line, PhrasePositions::ReadAhead{});
    if (const std::size_t logon_at = phrases[kLogon]) logon(line, logon_at);
    if (phrases[kNewUser]) new_user();
    transfer(line, phrases[kUpload] != 0, phrases[kDownload] != 0);
    if (const std::size_t posted_at = phrases[kPosted]) posted(line, posted_at);
    if (const std::size_t deleted_at = phrases[kDeleted]) deleted(line, deleted_at);
    if (phrases[kProgram]) program(line);
    if (phrases[kLogoff]) logoff(line);
  }

 private:
  // The name runs from the text column up to the blank before "on-line at"; the speed from
  // after the line's first " at " up to the " baud" after it.
  void logon(std::string_view line, std::size_t logon_at) {
    constexpr std::string_view kAt = " at ";
    const std::string_view name = characters(line, kTextColumn, span(kTextColumn + 1, logon_at));
    logon_time_.assign(characters(line, kTimeColumn, kTimeLength));
    std::string_view speed;
    if (const std::size_t at = position(line, kAt)) {
      const std::size_t speed_from = at + kAt.size();
      const std::size_t baud = position(line, " baud", at);
      speed = baud == 0 ? characters(line, speed_from)
                        : characters(line, speed_from, span(speed_from, baud));
    }
    if (speed == "0") speed = "local";
    calls_.set_name_entry({" ", name});
    calls_.set_logon_call_line(speed, logon_time_);
    progress_.show_name(name);
  }

  // The new-user mark in place of the blank before the name.
  void new_user() {
    const std::string_view entry = calls_.name_entry(calls_.current_index());
    calls_.set_name_entry({"*", entry.empty() ? entry : entry.substr(1)});
  }

  // An upload, a download or both: the same file name in each list.
  void transfer(std::string_view line, bool upload, bool download) {
    if (!upload && !download) return;
    // An empty entry would end its list in the report and hide the ones after it.
    const std::string_view file = transferred_file(line);
    if (file.empty()) return;
    if (upload) calls_.add_item(ItemList::uploads, {file});
    if (download) calls_.add_item(ItemList::downloads, {file});
  }

  // The message number from the first "#" of the text up to "posted", then "on " and the text
  // after the first ": " of the text (normally the message area).
  void posted(std::string_view line, std::size_t posted_at) {
    const std::size_t colon = position(line, ":", kTextColumn);
    const std::size_t hash = position(line, "#", kTextColumn);
    if (hash == 0 || hash >= posted_at) return;
    calls_.add_item(ItemList::messages,
                    {characters(line, hash, posted_at - hash), "on ", characters(line, colon + 2)});
  }

  // The message number from the first "#" of the line up to "deleted", then " deleted".
  void deleted(std::string_view line, std::size_t deleted_at) {
    const std::size_t hash = position(line, "#");
    if (hash == 0 || hash >= deleted_at) return;
    calls_.add_item(ItemList::messages, {characters(line, hash, deleted_at - hash), " deleted"});
  }

  // The event text; an empty one would end the list in the report.
  void program(std::string_view line) {
    const std::string_view text = characters(line, kTextColumn);
    if (!text.empty()) calls_.add_item(ItemList::programs, {text});
  }

  // The call's length onto its call line, from the latest logon time, and on to the next call.
  void logoff(std::string_view line) {
    const std::string_view logoff_time = characters(line, kTimeColumn, kTimeLength);
    const std::string_view logon_time = logon_time_;
    int hours = number_from(logoff_time) - number_from(logon_time);
    int minutes = number_from(characters(logoff_time, kMinutesInTime)) -
                  number_from(characters(logon_time, kMinutesInTime));
    if (minutes < 0) {
      minutes += 60;
      hours -= 1;
    }
    if (hours < 0) hours += 24;  // the call ran past midnight
    char hours_text[kNumberTextRoom], minutes_text[kNumberTextRoom];
    calls_.set_call_line({calls_.call_line(calls_.current_index()), number_text(hours_text, hours),
                          " hrs", number_text(minutes_text, minutes), " mins"});
    calls_.set_minutes(hours * 60 + minutes);
    calls_.next_call();
  }

  CallTable& calls_;
  ProgressRow& progress_;
  // Kept from the latest logon line, also across logoffs.
  std::string logon_time_;
};

// Reads up to the next event line; false when the log ends first.
bool next_event_line(LogReader& log, std::string_view& line) {
  do {
    if (!log.read_line(line)) return false;
  } while (line.empty() || line.front() != '>');
  return true;
}

}  // namespace

std::string log_shown_on_console(const LogToRead& log) {
  if (log.given.empty()) return std::string(kLogName);
  if (log.given == platform::kStandardStream) return "standard input";
  return utf8_to_cp437(log.given);
}

std::string log_shown_on_standard_error(const LogToRead& log) {
  if (log.given.empty() || log.given == platform::kStandardStream) {
    return log_shown_on_console(log);  // the same in ASCII
  }
  return std::string(log.given);
}

bool scan_log(LogReader& log, Console& console, CallTable& calls, const LogToRead& which) {
  console.set_colour(colour::light_red, colour::black);
  if (which.given.empty()) {
    console.write("\xFE Reading BW.LOG... ");
  } else {
    // Three texts, as the report file's line: a long name starts a row of its own. Typed text is
    // shown, never obeyed.
    console.write("\xFE Reading ");
    console.write_glyphs(log_shown_on_console(which));
    console.write("... ");
  }
  ProgressRow progress(console);  // right after that message
  if (which.given.empty()) {
    log.open(kLogName, which.archive);
  } else {
    log.open_given(which.given);
  }

  Scan scan(calls, progress);
  std::string_view line;
  bool event_line_met = false;
  try {
    while (!log.at_end() && next_event_line(log, line)) {
      scan.event(line);
      event_line_met = true;
    }
  } catch (...) {
    // The error report comes after the names met so far.
    progress.show_held();
    throw;
  }
  progress.show_held();
  log.close();
  progress.show_done();
  return event_line_met;
}

}  // namespace bw
