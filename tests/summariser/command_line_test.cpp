#include "summariser/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "failure_number.h"

namespace bw {
namespace {

using testing::failure_of;
using Asked = CommandLine::Asked;

CommandLine read(const std::vector<std::string_view>& arguments) {
  return read_command_line(arguments);
}

std::string shown(const std::vector<std::string_view>& arguments) {
  std::string text = "arguments:";
  for (const std::string_view argument : arguments) text += " [" + std::string(argument) + "]";
  return text;
}

const std::string kSeeHelp = " (see bwlogsum --help)";

struct Row {
  std::vector<std::string_view> arguments;
  std::string refused;  // the hint of the 64, empty for a command line that reads
  Asked asked = Asked::run;
  std::optional<std::string> log;
  std::optional<std::string> archive_date;  // of the date given or named
  bool quiet = false;
  std::optional<std::string> json;
  std::string letters;
  std::string device = "LPT1:";
  bool archives = true;
};

TEST(CommandLine, OptionsThenTheLetters) {
  const Row rows[] = {
      // The letters alone, as they have always read; they are joined as typed.
      {.arguments = {}},
      {.arguments = {"NS"}, .letters = "NS", .device = "SCRN:", .archives = false},
      {.arguments = {"F", "REPORT.TXT"}, .letters = "F REPORT.TXT", .device = " REPORT.TXT"},
      {.arguments = {"", "S"}, .letters = " S", .device = "SCRN:"},
      {.arguments = {"fm\xC3\xA4rz.txt"}, .letters = "fm\x84rz.txt", .device = "M\x8ERZ.TXT"},
      // Each option in both forms, a value that begins with "-" included.
      {.arguments = {"--log", "BW140691.LOG", "NS"},
       .log = "BW140691.LOG",
       .archive_date = "140691",
       .letters = "NS",
       .device = "SCRN:",
       .archives = false},
      {.arguments = {"--log=old/bw140691.log", "P"},
       .log = "old/bw140691.log",
       .archive_date = "140691",
       .letters = "P",
       .archives = false},  // a log named on the command line keeps its name without N
      {.arguments = {"--log", "-", "--date", "1991-06-14", "FR.TXT"},
       .log = "-",
       .archive_date = "140691",
       .letters = "FR.TXT",
       .device = "R.TXT",
       .archives = false},
      {.arguments = {"--date=2000-02-29"}, .archive_date = "290200"},
      {.arguments = {"-q", "FR.TXT"}, .quiet = true, .letters = "FR.TXT", .device = "R.TXT"},
      {.arguments = {"--quiet", "-q"}, .quiet = true},
      {.arguments = {"--json", "-", "FNULL:"}, .json = "-", .letters = "FNULL:", .device = "NULL:"},
      {.arguments = {"--json=calls.jsonl"}, .json = "calls.jsonl"},
      // A value is the next argument whatever it holds; a repeated option's last value counts.
      {.arguments = {"--log", "--quiet", "P"}, .log = "--quiet", .letters = "P", .archives = false},
      {.arguments = {"--log", "a.log", "--log", "b.log"}, .log = "b.log", .archives = false},
      // "--" ends the options, and nothing after the first letters' argument is one.
      {.arguments = {"--", "-q"}, .letters = "-q", .device = ""},
      {.arguments = {"--", "--", "S"}, .letters = "-- S", .device = ""},
      {.arguments = {"--"}},
      {.arguments = {"S", "-q"}, .letters = "S -q", .device = "SCRN:"},
      {.arguments = {"S", "--help"}, .letters = "S --help", .device = "SCRN:"},
      {.arguments = {"Fr.txt", "--frob"}, .letters = "Fr.txt --frob", .device = "R.TXT --FROB"},
      // The usage or the version wherever it stands among the options, whatever else they say.
      {.arguments = {"--help"}, .asked = Asked::usage},
      {.arguments = {"-h"}, .asked = Asked::usage},
      {.arguments = {"--version"}, .asked = Asked::version},
      {.arguments = {"-q", "--log", "x", "--help", "S"}, .asked = Asked::usage},
      {.arguments = {"--frob", "--help"}, .asked = Asked::usage},
      {.arguments = {"--version", "-h"}, .asked = Asked::version},
      {.arguments = {"--date", "1991-02-30", "-h"}, .asked = Asked::usage},
      {.arguments = {"-q", "-h", "S"}, .asked = Asked::usage},
      // Refused, the first fault named.
      {.arguments = {"-n"}, .refused = "unknown option -n" + kSeeHelp},
      {.arguments = {"-qh"}, .refused = "unknown option -qh" + kSeeHelp},    // not grouped
      {.arguments = {"--he"}, .refused = "unknown option --he" + kSeeHelp},  // not abbreviated
      {.arguments = {"--HELP"}, .refused = "unknown option --HELP" + kSeeHelp},
      {.arguments = {"-q=1"}, .refused = "unknown option -q=1" + kSeeHelp},
      {.arguments = {"-"}, .refused = "unknown option -" + kSeeHelp},
      {.arguments = {"--frob=1", "--log"}, .refused = "unknown option --frob=1" + kSeeHelp},
      {.arguments = {"--log"}, .refused = "option --log needs a file name" + kSeeHelp},
      {.arguments = {"--log=", "S"}, .refused = "option --log needs a file name" + kSeeHelp},
      {.arguments = {"--log", "", "S"}, .refused = "option --log needs a file name" + kSeeHelp},
      {.arguments = {"--json"}, .refused = "option --json needs a file name" + kSeeHelp},
      {.arguments = {"--date"}, .refused = "option --date needs a date, YYYY-MM-DD" + kSeeHelp},
      {.arguments = {"--quiet=yes"}, .refused = "option --quiet takes no value" + kSeeHelp},
      {.arguments = {"--help=me"}, .refused = "option --help takes no value" + kSeeHelp},
      {.arguments = {"--date", "14.6.91"},
       .refused =
           "--date \"14.6.91\" is not of the form YYYY-MM-DD, as in --date 1991-06-14" + kSeeHelp},
      {.arguments = {"--log", "old/BW310691.LOG"},
       .refused = "old/BW310691.LOG has the name of an archive, but 31-06-91 is no day (month "
                  "06 of 1991 has 30 days): give the log's day with --date YYYY-MM-DD" +
                  kSeeHelp},
      // --date decides, so the name is not read.
      {.arguments = {"--date", "1991-06-14", "--log", "BW310691.LOG"},
       .log = "BW310691.LOG",
       .archive_date = "140691",
       .archives = false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.arguments));
    if (!row.refused.empty()) {
      const Failure failure = failure_of([&] { read(row.arguments); });
      EXPECT_EQ(failure.number, error::bad_file_name);
      EXPECT_EQ(failure.hint.words(), row.refused);
      continue;
    }
    CommandLine line;
    try {
      line = read(row.arguments);
    } catch (const Failure& failure) {
      ADD_FAILURE() << "refused with " << failure.number << ": " << failure.hint.words();
      continue;
    }
    EXPECT_EQ(line.asked, row.asked);
    if (row.asked != Asked::run) continue;
    EXPECT_EQ(line.log, row.log);
    EXPECT_EQ(line.date ? std::optional(line.date->archive_date) : std::nullopt, row.archive_date);
    EXPECT_EQ(line.quiet, row.quiet);
    EXPECT_EQ(line.json, row.json);
    EXPECT_EQ(line.letters, row.letters);
    EXPECT_EQ(line.options.device_name, row.device);
    EXPECT_EQ(line.archives_log(), row.archives);
  }
}

// Nothing is shown with -q, so a report that the channel would show on the screen is refused;
// every other device, and a file, is the report's own business.
TEST(CommandLine, QuietRefusesTheReportOnTheScreen) {
  const std::string refused =
      "the report cannot go to the screen with -q, which shows nothing there: send it to a "
      "file, as in Freport.txt, or leave out -q" +
      kSeeHelp;
  const struct {
    std::string_view letters;
    bool refused;
  } rows[] = {
      {"S", true},        {"ns", true}, {"Sideways", true}, {"FSCRN:", true},     {"DSCRN:", true},
      {"nfscrn:x", true}, {"P", false}, {"", false},        {"FNULL:", false},    {"FSCRN", false},
      {"FR.TXT", false},  {"X", false}, {"N S", false},     {"F/dev/tty", false}, {"FLPT1:", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.letters);
    const std::vector<std::string_view> arguments = {"-q", row.letters};
    if (row.refused) {
      const Failure failure = failure_of([&] { read(arguments); });
      EXPECT_EQ(failure.number, error::bad_file_name);
      EXPECT_EQ(failure.hint.words(), refused);
    } else {
      EXPECT_EQ(testing::failure_number([&] { read(arguments); }), 0);
    }
  }
  // The hint spells the option as it was typed.
  EXPECT_EQ(failure_of([] {
              read({"--quiet", "S"});
            }).hint.words(),
            "the report cannot go to the screen with --quiet, which shows nothing there: send "
            "it to a file, as in Freport.txt, or leave out --quiet" +
                kSeeHelp);
}

}  // namespace
}  // namespace bw
