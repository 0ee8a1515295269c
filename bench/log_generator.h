#pragma once
// The synthetic board log of the benchmarks: calls one after another over the days of a year,
// each a logon, the things callers do (files, messages, programs, menus), and a logoff, with
// the modem noise and board messages that stand between event lines. The same options give
// the same bytes on every machine and with every compiler: each random draw is a statement of
// its own, in a fixed order, never two in one expression (whose order C++ leaves open).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace bench {

// A small generator of our own, so the bytes do not depend on the standard library's
// distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr const char* kFirstNames[] = {
    "Ada",    "Sam",      "Jane",      "Tom",      "Mary",     "Bill",    "Alice", "Bob",
    "Carol",  "Dave",     "Erin",      "Frank",    "Grace",    "Henry",   "Iris",  "Jack",
    "Kate",   "Leo",      "Mona",      "Ned",      "Olive",    "Peter",   "Quinn", "Rosa",
    "Steve",  "Tina",     "Ugo",       "Vera",     "Walt",     "Xena",    "Yuri",  "Zelda",
    "Arnold", "Beatrice", "Cornelius", "Dorothea", "Ebenezer", "Florence"};
constexpr const char* kLastNames[] = {
    "Quill",    "Birch",  "Doe",    "Smith",   "Jones",    "Brown",   "Miller",  "Wilson",
    "Moore",    "Taylor", "Thomas", "White",   "Harris",   "Martin",  "Clark",   "Lewis",
    "Walker",   "Hall",   "Allen",  "Young",   "King",     "Wright",  "Scott",   "Green",
    "Baker",    "Adams",  "Nelson", "Carter",  "Mitchell", "Roberts", "Turner",  "Phillips",
    "Campbell", "Parker", "Evans",  "Edwards", "Collins",  "Stewart", "Sanchez", "Morris"};
constexpr const char* kSpeeds[] = {"300",  "1200", "1200", "2400",  "2400",  "2400",
                                   "2400", "9600", "9600", "14400", "19200", "0"};
constexpr const char* kAreas[] = {"General",   "Sysop Chat", "Trading",  "Programming",
                                  "Games",     "Hardware",   "For Sale", "Announcements",
                                  "Ham Radio", "Sysop"};
constexpr const char* kUploadDirs[] = {"C:\\UPLOADS\\", "C:\\UPLOADS\\NEW\\", "D:\\INCOMING\\"};
constexpr const char* kDownloadDirs[] = {"D:\\FILES\\", "D:\\FILES\\GAMES\\", "D:\\FILES\\UTIL\\",
                                         "E:\\ARCHIVE\\TEXT\\", "D:\\FILES\\COMMS\\"};
constexpr const char* kFileStems[] = {"ADVENT", "MAPS",   "NEWS",   "PACKER", "NEWTOOL", "TETRIS",
                                      "EDITOR", "QMODEM", "PKZ110", "LHARC",  "CHESS",   "DOOM1",
                                      "BASIC",  "MODEMS", "FAQ",    "README", "VIRSCAN", "FONTS"};
constexpr const char* kFileTypes[] = {".ZIP", ".ARC", ".TXT", ".EXE", ".LZH", ".COM", ".DOC"};
constexpr const char* kPrograms[] = {"CHESS.EXE", "TRADEWAR.EXE", "LORD.EXE",
                                     "BRE.EXE",   "USURPER.EXE",  "QUIZ.COM"};
// Event lines that none of the phrases the summariser looks for occurs in.
constexpr const char* kMenuLines[] = {"Entered file area 3",
                                      "Listed files in area 2",
                                      "Read 12 messages in area 1",
                                      "Paged the sysop",
                                      "Chat with sysop ended",
                                      "Time limit 60 minutes",
                                      "Changed default protocol",
                                      "Bulletin 4 read",
                                      "Entered message area 5",
                                      "Searched files for CHESS",
                                      "Read new mail",
                                      "Viewed last callers",
                                      "Voted in poll 2",
                                      "Changed terminal to ANSI",
                                      "Read system news"};
// Lines of modem noise and board messages, none beginning with ">".
constexpr const char* kNoiseLines[] = {
    "  (line noise)", "RING", "CONNECT 2400",     "NO CARRIER", "",
    "  +++ATH0",      "OK",   "  ~~}{|~~ garbled"};

// The log's lines, handed to `out` a megabyte or so at a time.
class LogLines {
 public:
  explicit LogLines(std::function<void(std::string_view)> out) : out_(std::move(out)) {
    buffer_.reserve(kFlushAt + 1024);
  }
  ~LogLines() { flush(); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  void line(std::string_view text) {
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kFlushAt) flush();
  }
  void event(int month, int day, int seconds, std::string_view text) {
    char header[32];
    std::snprintf(header, sizeof header, "> %s %2d %02d:%02d:%02d Nd1  ", kMonths[month], day,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    buffer_.append(header);
    line(text);
  }
  void flush() {
    if (!buffer_.empty()) out_(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  std::function<void(std::string_view)> out_;
  std::string buffer_;
};

struct LogOptions {
  long calls = 400000;
  int days = 0;  // 0: one day per 300 calls, at least one, at most 365
  std::uint64_t seed = 19910614;
};

inline std::string file_name(Random& random) {
  const char* type = random.pick(kFileTypes);
  const bool numbered = random.chance(30);
  const std::string number = numbered ? std::to_string(random.below(100)) : "";
  const char* stem = random.pick(kFileStems);
  return stem + number + type;
}

// One event of a call at the time `at` gives.
inline void write_event(LogLines& log, Random& random, int month, int day,
                        const std::function<int()>& at, int& message) {
  const int kind = random.below(100);
  if (kind < 30) {
    const char* menu = random.pick(kMenuLines);
    log.event(month, day, at(), menu);
  } else if (kind < 52) {
    const std::string file = file_name(random);
    const char* directory = random.pick(kDownloadDirs);
    log.event(month, day, at(), std::string("Download of ") + directory + file);
  } else if (kind < 58) {
    const std::string file = file_name(random);
    const char* directory = random.pick(kUploadDirs);
    log.event(month, day, at(), std::string("Upload of ") + directory + file);
  } else if (kind < 78) {
    const char* area = random.pick(kAreas);
    log.event(month, day, at(),
              "Message #" + std::to_string(++message) + " posted in area: " + area);
  } else if (kind < 82) {
    const int number = 1 + random.below(message + 1);
    log.event(month, day, at(), "Message #" + std::to_string(number) + " deleted");
  } else if (kind < 88) {
    const bool program = random.chance(70);
    const std::string text =
        program ? std::string("Running DOS program ") + random.pick(kPrograms) : "Shell to DOS";
    log.event(month, day, at(), text);
  } else {
    log.line(random.pick(kNoiseLines));
  }
}

// One call, logon to logoff, inside the `span` seconds that start at `start`.
inline void write_call(LogLines& log, Random& random, int month, int day, int start, int span,
                       int& message) {
  const int events = 3 + random.below(9);
  const int step = span / (events + 2) > 0 ? span / (events + 2) : 1;
  int now = start;
  const std::function<int()> at = [&] {
    now += 1 + random.below(step);
    return now;
  };

  const char* last_name = random.pick(kLastNames);
  const char* first_name = random.pick(kFirstNames);
  std::string name = std::string(first_name) + " " + last_name;
  if (random.chance(2)) name = "The " + name + " of Lower Brindlewharf";  // long names happen
  const char* speed = random.pick(kSpeeds);
  log.event(month, day, now, name + " on-line at " + speed + " baud");
  if (random.chance(8)) log.event(month, day, now, "Name not in user file");

  for (int i = 0; i < events; ++i) write_event(log, random, month, day, at, message);
  log.event(month, day, at(), "User off-line");
  if (random.chance(30)) log.line(random.pick(kNoiseLines));
  if (random.chance(1) && random.chance(5)) {
    // A burst of modem garbage longer than a line can hold.
    log.line(std::string(static_cast<std::size_t>(300 + random.below(200)), '~'));
  }
}

// The whole log for `options`, handed to `out` piece by piece.
inline void write_log(const LogOptions& options, const std::function<void(std::string_view)>& out) {
  int days = options.days;
  if (days <= 0) {
    const long per_300 = options.calls / 300;
    days = per_300 < 1 ? 1 : per_300 > 365 ? 365 : static_cast<int>(per_300);
  }
  Random random(options.seed);
  int message = 100;
  LogLines log(out);
  log.line("");
  long written = 0;
  for (int d = 0; d < days; ++d) {
    // Days run backwards from 31 December, so the last day of the log is the eve of a run
    // on 1 January.
    int month = 11, day = 31;
    for (int back = days - 1 - d; back > 0; --back) {
      if (--day == 0) {
        month = (month + 11) % 12;
        day = kMonthDays[month];
      }
    }
    const long calls_today = (options.calls - written) / (days - d);
    char board_up[64];
    std::snprintf(board_up, sizeof board_up, "---------- Board up, %d %s 1991", day,
                  kMonths[month]);
    log.line(board_up);
    const int span = calls_today > 0 ? static_cast<int>(86000 / calls_today) : 86000;
    for (long c = 0; c < calls_today; ++c) {
      write_call(log, random, month, day, static_cast<int>(c * 86000 / calls_today), span, message);
    }
    written += calls_today;
  }
}

}  // namespace bench
