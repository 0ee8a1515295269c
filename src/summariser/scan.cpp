#include "summariser/scan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "summariser/scan_phrases.h"

namespace bw {

BW_LOCATION_RANGE(4000);

namespace {

// The fixed columns of an event line.
constexpr std::size_t kTimeColumn = 10;  // HH:MM, five characters
constexpr std::size_t kTimeLength = 5;
constexpr std::size_t kMinutesInTime = 4;  // the minutes, from the time's 4th character
constexpr std::size_t kTextColumn = 24;    // the event text: a logon's name, a program's text

constexpr std::size_t npos = std::string_view::npos;

// Columns count from 1. The column of the first `phrase` that begins at column `from` or later;
// 0 when there is none.
std::size_t position(std::string_view line, std::string_view phrase, std::size_t from = 1) {
  if (from > line.size()) return 0;
  const char* bytes = line.data();
  if (phrase.size() == 1) {
    const void* at = std::memchr(bytes + from - 1, phrase[0], line.size() - (from - 1));
    return at == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(at) - bytes) + 1;
  }
  if (phrase.size() > line.size()) return 0;
  // The phrases looked for this way begin with a blank, which is common; their second byte is
  // rarer, so that is what the fast byte search looks for.
  const std::size_t last = line.size() - phrase.size();
  for (std::size_t i = from - 1; i <= last;) {
    const void* second = std::memchr(bytes + i + 1, phrase[1], last - i + 1);
    if (second == nullptr) return 0;
    i = static_cast<std::size_t>(static_cast<const char*>(second) - bytes) - 1;
    if (bytes[i] == phrase[0] &&
        std::memcmp(bytes + i + 2, phrase.data() + 2, phrase.size() - 2) == 0) {
      return i + 1;
    }
    ++i;
  }
  return 0;
}

// The `count` characters from `column`: fewer when the line ends sooner, none beyond its end.
std::string_view characters(std::string_view line, std::size_t column, std::size_t count = npos) {
  if (column > line.size()) return {};
  return line.substr(column - 1, count);
}

// A count of characters from `from` up to just before `to`, none when `to` is not past `from`.
std::size_t span(std::size_t from, std::size_t to) { return to > from ? to - from : 0; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Numeric input: blanks, tabs and LFs first are passed over, then an optional sign and the
// digits, which a decimal point and an exponent continue; the first character that cannot
// continue the number ends it. The value goes to the nearest whole number; text without a
// number, and a number that does not fit a 16-bit integer, read as 0.
int number_from(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  // The usual field of a time: two digits and nothing that could continue them.
  if (n >= 2 && is_digit(text[0]) && is_digit(text[1]) &&
      (n == 2 || !(is_digit(text[2]) || text[2] == '.' || text[2] == 'E' || text[2] == 'e'))) {
    return (text[0] - '0') * 10 + (text[1] - '0');
  }
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double mantissa = 0;
  int scale = 0;
  bool digits = false;
  for (; i < n && is_digit(text[i]); ++i, digits = true) mantissa = mantissa * 10 + (text[i] - '0');
  if (i < n && text[i] == '.') {
    for (++i; i < n && is_digit(text[i]); ++i, digits = true) {
      mantissa = mantissa * 10 + (text[i] - '0');
      --scale;
    }
  }
  if (!digits) return 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    int exponent = 0;
    for (; i < n && is_digit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), 9999);
    scale += exponent_negative ? -exponent : exponent;
  }
  // Whole numbers, the times of every logoff, need no power of ten.
  const double value = scale == 0 ? mantissa : std::round(mantissa * std::pow(10.0, scale));
  if (!(value <= (negative ? 32768.0 : 32767.0))) return 0;
  return static_cast<int>(negative ? -value : value);
}

// The file name of a transfer line: the text after its last backslash, or after its last blank
// when it has no backslash.
std::string_view transferred_file(std::string_view line) {
  if (const void* slash = line.empty() ? nullptr : memrchr(line.data(), '\\', line.size())) {
    return line.substr(static_cast<std::size_t>(static_cast<const char*>(slash) - line.data()) + 1);
  }
  const std::size_t blank = line.rfind(' ');
  return blank == npos ? line : line.substr(blank + 1);
}

constexpr std::string_view kProgressBlanks = "               ";  // 15
constexpr int kProgressColumn = 21;

// The scan's state across lines, beside the table it fills.
class Scan {
 public:
  Scan(Console& console, CallTable& calls, int progress_row)
      : console_(console), calls_(calls), progress_row_(progress_row) {}

  // Every rule is tested on the line and acts on its own, in this order; only the logoff moves
  // on to the next call, after everything else.
  void event(std::string_view line) {
    static_assert(LogReader::kReadAhead >= PhrasePositions::kReadAhead);
    const PhrasePositions phrases(line, PhrasePositions::ReadAhead{});
    if (const std::size_t logon_at = phrases[kLogon]) logon(line, logon_at);
    if (phrases[kNewUser]) {
      const std::string_view entry = calls_.name_entry(calls_.current_index());
      calls_.set_name_entry({"*", entry.empty() ? entry : entry.substr(1)});
    }
    const bool upload = phrases[kUpload] != 0;
    const bool download = phrases[kDownload] != 0;
    if (upload || download) {
      // An empty entry would end its list in the report and hide the ones after it.
      const std::string_view file = transferred_file(line);
      if (!file.empty()) {
        if (upload) calls_.add_item(ItemList::uploads, {file});
        if (download) calls_.add_item(ItemList::downloads, {file});
      }
    }
    if (const std::size_t posted_at = phrases[kPosted]) posted(line, posted_at);
    if (const std::size_t deleted_at = phrases[kDeleted]) {
      const std::size_t hash = position(line, "#");
      if (hash != 0 && hash < deleted_at) {
        calls_.add_item(ItemList::messages,
                        {characters(line, hash, deleted_at - hash), " deleted"});
      }
    }
    if (phrases[kProgram]) {
      const std::string_view program = characters(line, kTextColumn);
      if (!program.empty()) calls_.add_item(ItemList::programs, {program});
    }
    if (phrases[kLogoff]) logoff(line);
  }

  // The texts of the names not yet shown, onto the console.
  void show_progress() {
    if (pending_extent_ == 0) return;
    console_.place_cursor(progress_row_, kProgressColumn);
    console_.write({pending_, pending_extent_});
    if (pending_cursor_ != pending_extent_) {
      console_.place_cursor(progress_row_, kProgressColumn + static_cast<int>(pending_cursor_));
    }
    pending_extent_ = 0;
    pending_names_ = 0;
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
    calls_.set_call_line({speed, " ", logon_time_, " for"});

    progress(name);
  }

  // Four texts, each under the console's fit rule; the blanks wipe a longer name shown before.
  //
  // The usual name, with its parenthesis and blanks, ends inside the row and holds no byte
  // below 20h, where every control byte lies. Such texts go first to a copy of the row: one
  // write of the row's latest state then leaves the console as all of them would have. It is
  // made every 64 names and before anything else reaches the console: still far more often
  // than any view draws.
  void progress(std::string_view name) {
    const std::size_t length = name.size() + kAround;
    if (length <= kPendingRoom && !holds_control_range(name)) {
      pending_[0] = '(';
      if (!name.empty()) std::memcpy(pending_ + 1, name.data(), name.size());
      pending_[1 + name.size()] = ')';
      std::memcpy(pending_ + 2 + name.size(), kProgressBlanks.data(), kProgressBlanks.size());
      pending_extent_ = std::max(pending_extent_, length);
      pending_cursor_ = length;
      if (++pending_names_ == kNamesPerShow) show_progress();
      return;
    }
    show_progress();
    console_.place_cursor(progress_row_, kProgressColumn);
    console_.write("(");
    console_.write_glyphs(name);
    console_.write(")");
    console_.write(kProgressBlanks);
  }

  static bool holds_control_range(std::string_view text) {
    unsigned below = 0;
    for (const char c : text) below |= static_cast<unsigned char>(c) < 0x20;
    return below != 0;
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
    calls_.next_call();
  }

  // A text from column 21 up to this length ends before column 80.
  static constexpr std::size_t kPendingRoom = kColumns - kProgressColumn;
  static constexpr std::size_t kAround = 2 + kProgressBlanks.size();  // "(", ")" and blanks
  static constexpr int kNamesPerShow = 64;

  Console& console_;
  CallTable& calls_;
  const int progress_row_;
  // The progress row from column 21 as the texts since the last show left it: how far they
  // reached and where the last one left the cursor.
  char pending_[kPendingRoom] = {};
  std::size_t pending_extent_ = 0, pending_cursor_ = 0;
  int pending_names_ = 0;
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

void scan_log(LogReader& log, Console& console, CallTable& calls) {
  console.set_colour(colour::light_red, colour::black);
  console.write("\xFE Reading BW.LOG... ");
  const int progress_row = console.cursor_row();
  log.open("BW.LOG");

  Scan scan(console, calls, progress_row);
  std::string_view line;
  try {
    while (!log.at_end() && next_event_line(log, line)) scan.event(line);
  } catch (...) {
    // The error report comes after the names met so far.
    scan.show_progress();
    throw;
  }
  scan.show_progress();
  log.close();
  console.place_cursor(progress_row, kProgressColumn);
  console.write("done!                              ");  // and 30 blanks
  console.line_end();
}

}  // namespace bw
