// Any bytes as the program's arguments, split at NUL bytes (which no argument can hold): the
// command line is read, or refused with 64 and a hint that points at the usage, and nothing
// else; what it reads holds together with what was typed, and the start-up on it touches no
// file or port.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/host_text.h"
#include "base/text.h"
#include "fake_host.h"
#include "summariser/command_line.h"
#include "summariser/start_up.h"

namespace {

using Output = bw::Options::Output;
using Arguments = std::vector<std::string_view>;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "command line: %s\n", what);
  std::abort();
}

bool same(const bw::Options& a, const bw::Options& b) {
  return a.archive_log == b.archive_log && a.output == b.output && a.device_name == b.device_name;
}

bool same(const std::optional<bw::SummaryDate>& a, const std::optional<bw::SummaryDate>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->archive_date == b->archive_date && a->year == b->year;
}

// What a command line came to: what it read, or the words of its refusal.
struct Outcome {
  std::optional<bw::CommandLine> line;
  std::string refused;

  bool operator==(const Outcome& other) const {
    if (!line || !other.line) return !line && !other.line && refused == other.refused;
    const bw::CommandLine& a = *line;
    const bw::CommandLine& b = *other.line;
    return a.asked == b.asked && a.log == b.log && same(a.date, b.date) && a.quiet == b.quiet &&
           a.json == b.json && a.letters == b.letters && same(a.options, b.options);
  }
};

Outcome read(const Arguments& arguments) {
  try {
    return {bw::read_command_line(arguments), {}};
  } catch (const bw::Failure& failure) {
    if (failure.number != bw::error::bad_file_name) finding("refused with a number other than 64");
    const std::string words(failure.hint.words());
    if (!words.ends_with(" (see bwlogsum --help)"))
      finding("a refusal that does not point at --help");
    return {std::nullopt, words};
  }
}

Arguments with_first(std::string_view first, const Arguments& rest) {
  Arguments arguments{first};
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  return arguments;
}

// The letters: case and leading blanks make no difference, and what remains after
// the N is read by its first letter alone.
void check_letters(const std::string& letters, const bw::Options& options) {
  // The letters lowered in A to Z only, which its reading upper-cases back exactly, is read alike.
  std::string lower = letters;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!same(options, bw::read_letters(lower))) finding("case matters");
  if (!same(options, bw::read_letters("  " + letters))) finding("leading blanks matter");

  const std::string typed = bw::upper_cased(letters);
  std::string_view rest = typed;
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  if (options.archive_log == rest.starts_with('N')) finding("the N");
  if (!options.archive_log) rest.remove_prefix(1);
  const char letter = rest.empty() ? '\0' : rest.front();
  switch (options.output) {
    case Output::printer_assumed:
      if (!rest.empty() || options.device_name != "LPT1:") finding("printer assumed");
      break;
    case Output::printer:
      if (letter != 'P' || options.device_name != "LPT1:") finding("printer");
      break;
    case Output::screen:
      if (letter != 'S' || options.device_name != "SCRN:") finding("screen");
      break;
    case Output::file:
      if ((letter != 'F' && letter != 'D') || options.device_name != rest.substr(1))
        finding("file");
      break;
    case Output::none:
      if (rest.empty() || std::string_view("PSFD").find(letter) != std::string_view::npos ||
          !options.device_name.empty()) {
        finding("no device");
      }
      break;
  }
}

void check_start_up(const bw::Options& options) {
  bw::testing::FakeHost host;
  bw::Console console(host.video_, host.keyboard_);
  try {
    bw::start_up(console, host.clock_, options);
  } catch (const bw::Failure& failure) {
    std::fprintf(stderr, "command line: error %d\n", failure.number);
    std::abort();
  }
  if (host.plan.operations != 0) finding("the start-up touched a file or a port");
  if (console.attribute() != 0x0F) finding("colour after the start-up");
  if (console.write_column() != 1) finding("the last console line is not ended");
}

// After "--" every argument is one of the letters, joined by blanks, whatever it begins with.
void check_end_of_options(const Arguments& arguments) {
  const Outcome ended = read(with_first("--", arguments));
  if (!ended.line) finding("refused after --");
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    joined += (i > 0 ? " " : "") + std::string(arguments[i]);
  }
  const bw::CommandLine& line = *ended.line;
  if (line.asked != bw::CommandLine::Asked::run || line.log || line.date || line.quiet ||
      line.json) {
    finding("an option after --");
  }
  if (line.letters != bw::utf8_to_cp437(joined)) finding("the letters after -- are not as typed");
  if (!same(line.options, bw::read_letters(line.letters))) finding("the letters' choices");
}

// Once the letters began, an argument more is theirs: "--help" there asks for nothing. (After a
// refusal it may be the value that an option lacked, so only command lines that read count.)
void check_nothing_among_the_letters_is_an_option(const Arguments& arguments,
                                                  const Outcome& outcome) {
  if (!outcome.line) return;
  Arguments more = arguments;
  more.emplace_back("--help");
  const Outcome after = read(more);
  const bool usage = after.line && after.line->asked == bw::CommandLine::Asked::usage;
  if (outcome.line->asked != bw::CommandLine::Asked::run) {
    if (after.line == std::nullopt || after.line->asked != outcome.line->asked) {
      finding("the usage or the version lost to an argument after it");
    }
    return;
  }
  const auto with_letters = [&](const std::string& letters) {
    Outcome expected = outcome;
    expected.line->letters = letters;
    expected.line->options = bw::read_letters(letters);
    return after == expected;
  };
  if (with_letters(outcome.line->letters + " --help")) return;
  // No letters: they had not begun, or "--" had ended the options and nothing
  // followed. A last argument that is empty is no value, so it began the letters.
  const bool began = !arguments.empty() && arguments.back().empty();
  if (outcome.line->letters.empty() && ((usage && !began) || with_letters("--help"))) return;
  finding("--help after the letters was read as an option");
}

// An option's value after "=" or as the next argument is the same; option names have one case.
void check_spellings(const Arguments& arguments) {
  if (arguments.empty()) return;
  const Arguments rest(arguments.begin() + 1, arguments.end());
  for (const std::string_view name : {"--log", "--date", "--json"}) {
    Arguments apart = with_first(name, arguments);
    const std::string joined = std::string(name) + "=" + std::string(arguments[0]);
    if (!(read(apart) == read(with_first(joined, rest)))) finding("--name value and --name=value");
  }
  const std::string upper = bw::upper_cased(arguments[0]);
  if (arguments[0].starts_with('-') && upper != arguments[0]) {
    const Outcome outcome = read(with_first(upper, rest));
    const bool asked = outcome.line && outcome.line->asked != bw::CommandLine::Asked::run;
    if (!asked && outcome.refused != "unknown option " + upper + " (see bwlogsum --help)") {
      finding("an option's name read in another case");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Arguments arguments;
  for (std::size_t start = 0; size > 0;) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    arguments.push_back(bytes.substr(start, end - start));
    if (end == bytes.size()) break;
    start = end + 1;
  }

  const Outcome outcome = read(arguments);
  if (outcome.line && outcome.line->asked == bw::CommandLine::Asked::run) {
    check_letters(outcome.line->letters, outcome.line->options);
    check_start_up(outcome.line->options);
  }
  check_end_of_options(arguments);
  check_nothing_among_the_letters_is_an_option(arguments, outcome);
  check_spellings(arguments);
  // Asked for the usage or the version first, nothing else counts.
  const Outcome usage = read(with_first("--help", arguments));
  if (!usage.line || usage.line->asked != bw::CommandLine::Asked::usage) finding("--help first");
  const Outcome version = read(with_first("--version", arguments));
  if (!version.line || version.line->asked != bw::CommandLine::Asked::version) {
    finding("--version first");
  }
  return 0;
}
