#include "summariser/command_line.h"

#include <utility>

#include "base/failure.h"
#include "base/host_text.h"
#include "channels/report_channel.h"

namespace bw {

BW_LOCATION_RANGE(26000);

namespace {

constexpr std::string_view kSeeHelp = " (see bwlogsum --help)";

enum class Name { log, date, json, quiet, help, version };

struct Known {
  std::string_view spelling;
  Name name;
  std::string_view value;  // what its value is, for the hint of a missing one; empty for none
};

// Only these spellings: no abbreviations, and no short options grouped.
constexpr Known kOptions[] = {
    {"--log", Name::log, "a file name"},
    {"--date", Name::date, "a date, YYYY-MM-DD"},
    {"--json", Name::json, "a file name"},
    {"-q", Name::quiet, {}},
    {"--quiet", Name::quiet, {}},
    {"-h", Name::help, {}},
    {"--help", Name::help, {}},
    {"--version", Name::version, {}},
};

const Known* known_option(std::string_view spelling) {
  for (const Known& known : kOptions) {
    if (known.spelling == spelling) return &known;
  }
  return nullptr;
}

Hint unknown_option(std::string_view argument) {
  return Hint::made(
      [&] { return "unknown option " + std::string(argument) + std::string(kSeeHelp); });
}

Hint needs_value(const Known& option) {
  return Hint::made([&] {
    return "option " + std::string(option.spelling) + " needs " + std::string(option.value) +
           std::string(kSeeHelp);
  });
}

Hint takes_no_value(std::string_view spelling) {
  return Hint::made([&] {
    return "option " + std::string(spelling) + " takes no value" + std::string(kSeeHelp);
  });
}

Hint no_screen_when_quiet(std::string_view spelling) {
  return Hint::made([&] {
    const std::string quiet(spelling);
    return "the report cannot go to the screen with " + quiet +
           ", which shows nothing there: send it to a file, as in Freport.txt, or leave out " +
           quiet + std::string(kSeeHelp);
  });
}

// What the options have read so far.
struct Reading {
  CommandLine line;
  std::optional<std::string> date;
  std::string_view quiet_spelling;
  std::optional<Hint> fault;  // the first option at fault

  void refuse(Hint hint) {
    if (!fault) fault = std::move(hint);
  }
  void ask(CommandLine::Asked asked) {
    if (line.asked == CommandLine::Asked::run) line.asked = asked;
  }
};

void take_flag(const Known& option, Reading& reading) {
  switch (option.name) {
    case Name::quiet:
      reading.line.quiet = true;
      reading.quiet_spelling = option.spelling;
      break;
    case Name::help: reading.ask(CommandLine::Asked::usage); break;
    case Name::version: reading.ask(CommandLine::Asked::version); break;
    case Name::log:
    case Name::date:
    case Name::json: break;  // these take a value
  }
}

// A repeated option's last value counts.
void take_value(const Known& option, std::string_view value, Reading& reading) {
  switch (option.name) {
    case Name::log: reading.line.log = std::string(value); break;
    case Name::date: reading.date = std::string(value); break;
    case Name::json: reading.line.json = std::string(value); break;
    case Name::quiet:
    case Name::help:
    case Name::version: break;  // these take none
  }
}

// Reads the option at arguments[at], and its value; returns the index of the last argument it
// took, which is the next one where that is its value.
std::size_t take_option(std::span<const std::string_view> arguments, std::size_t at,
                        Reading& reading) {
  const std::string_view argument = arguments[at];
  // Only a long option's value may follow an "=".
  const std::size_t equals =
      argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
  const std::string_view spelling = argument.substr(0, equals);
  const Known* option = known_option(spelling);
  if (option == nullptr) {
    reading.refuse(unknown_option(argument));
    return at;
  }
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = argument.substr(equals + 1);
  if (option->value.empty()) {
    if (value) {
      reading.refuse(takes_no_value(spelling));
    } else {
      take_flag(*option, reading);
    }
    return at;
  }
  if (!value && at + 1 < arguments.size()) value = arguments[++at];
  // An empty name or date is as good as none.
  if (!value || value->empty()) {
    reading.refuse(needs_value(*option));
  } else {
    take_value(*option, *value, reading);
  }
  return at;
}

}  // namespace

CommandLine read_command_line(std::span<const std::string_view> arguments) {
  Reading reading;
  std::size_t letters_from = 0;
  for (; letters_from < arguments.size() && arguments[letters_from].starts_with('-');
       ++letters_from) {
    if (arguments[letters_from] == "--") {
      ++letters_from;
      break;
    }
    letters_from = take_option(arguments, letters_from, reading);
  }
  // Who asks for the usage or the version gets it, whatever else the options say.
  CommandLine& line = reading.line;
  if (line.asked != CommandLine::Asked::run) return std::move(line);
  if (reading.fault) raise_failure(error::bad_file_name, BW_HERE, *reading.fault);

  line.letters = letters_of(arguments.subspan(letters_from));
  line.options = read_letters(line.letters);
  line.date = date_given(reading.date, line.log ? std::string_view(*line.log) : "");
  if (line.quiet && names_screen(line.options.device_name)) {
    raise_failure(error::bad_file_name, BW_HERE, no_screen_when_quiet(reading.quiet_spelling));
  }
  return std::move(line);
}

}  // namespace bw
