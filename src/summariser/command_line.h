#pragma once
// The program's arguments read as its command line:
//
//   bwlogsum [OPTION]... [N][P | S | Fname | Dname]
//
// Every argument before the letters that begins with "-" is an option, and "--" ends them; the
// first other argument begins the letters, which run to the last argument: nothing among them
// is an option. An option's value is the rest of the argument after "=", or the next argument,
// whatever it holds.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "summariser/start_up.h"
#include "summariser/summary_date.h"

namespace bw {

struct CommandLine {
  enum class Asked {
    run,
    usage,    // --help or -h, the first of the three among the options
    version,  // --version
  };
  Asked asked = Asked::run;
  // The rest is read only for a run.
  std::optional<std::string> log;   // --log FILE, as given; "-" is standard input
  std::optional<SummaryDate> date;  // --date's day, else that of a log named as an archive
  bool quiet = false;               // -q, --quiet
  std::optional<std::string> json;  // --json FILE, as given; "-" is standard output
  std::string letters;              // joined by blanks, in code page 437
  Options options;                  // what the letters chose

  // A log named on the command line keeps its name, as with N.
  bool archives_log() const { return options.archive_log && !log; }
};

// `arguments` are the program's, after its name, in UTF-8. A command line that does not read is
// error 64 with a hint that says what to type: an unknown option, an option without its value
// or with one it takes none of, a date that is no day, -q with the report on the screen. Asked
// for the usage or the version, nothing else is refused.
CommandLine read_command_line(std::span<const std::string_view> arguments);

}  // namespace bw
