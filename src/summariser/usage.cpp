/*
 * Holds the help text and the version line as compile-time constants and hands out views of them.
 * Nothing is built or allocated when they are asked for, so neither call can fail, and the order
 * of calls does not matter.
 */
#include "summariser/usage.h"

#include "base/location.h"

namespace bw {

BW_LOCATION_RANGE(20000);

namespace {

// A raw string: quotes, bars and line breaks print as they stand, and only a closing parenthesis
// followed directly by a double quote would end it. The years 1980 to 2079 repeat kFirstYear and
// kLastYear of summary_date.cpp, so change them together. In the first example, BW140691.LOG reads
// as day 14, month 06, year 91, and 91 is at least 80, hence 1991.
constexpr std::string_view kUsage =
    R"(Usage: bwlogsum [OPTION]... [N][P | S | Fname | Dname]
       bwlogsum --help | -h | --version

Summarises the bulletin board's activity log BW.LOG, in the current directory,
into a report of yesterday's calls, then renames the log to BWDDMMYY.LOG.

  N        first: keep BW.LOG under its name (no archiving)
  (none)   report to the printer, LPT1:
  P        report to the printer, LPT1:
  S        report to the screen, with a pause after each of the first four
           sections
  Fname    report to the file name (D is the same as F); a name that begins
  Dname    with a device below sends the report there

Devices: SCRN: the screen, NULL: nowhere, KYBD: (takes nothing),
LPT1: LPT2: LPT3: the printer ports, COM1: COM2: the serial ports
(COM1:9600,N,8,1).

Only the first letter of a word counts, in either case: "bwlogsum status" is
S, the report on the screen, and archives the log; "bwlogsum now" is N and
then O, which names no device (error 64).

Options, before the letters ("--" ends them):
  --log FILE         read FILE instead of BW.LOG, and keep it under its name;
                     "-" reads standard input
  --date YYYY-MM-DD  the day the log is of, 1980 to 2079; without it, a log
                     named BWDDMMYY.LOG is of the day in its name, any other
                     of the day before the run
  -q, --quiet        no transcript and no screen, on a terminal or not: only
                     warnings and errors, on standard error (not with S)
  --json FILE        also write the calls into FILE as data, one JSON object a
                     line (JSON Lines); "-" writes them on standard output
  -h, --help         this text
  --version          the name and version

Examples:
  bwlogsum --log BW140691.LOG NS
      the report of 14 June 1991 again, from its archive, on the screen
  15 6 * * * cd /srv/bbs && bwlogsum -q Freport.txt
      a crontab line: the report each morning at 6:15, and a mail from cron
      only for a warning or an error

Environment:
  BWLOGSUM_LPT1..3  the printer ports' host devices (default /dev/lp0..2): a
                    device, a capture file, or "|" and a print command that
                    takes the report on its standard input: '|lp -s -d office'
  BWLOGSUM_COM1..2  the serial ports' host devices (default /dev/ttyS0..1)

The exit status is 0 after a normal end, otherwise the error number; the
error is also told on standard error, with what was at fault.
The report, every error and examples: man bwlogsum
)";

// BWLOGSUM_VERSION must expand to a string literal, since adjacent literals are joined: "1.2"
// would give "bwlogsum 1.2" and a line end. Keep the blanks around the macro's name; without the
// first, it would be read as a literal's suffix.
constexpr std::string_view kVersion = "bwlogsum " BWLOGSUM_VERSION "\n";

}  // namespace

// The view points at static storage, so it stays valid until the program ends. The text brings its
// own last line end.
std::string_view usage_text() { return kUsage; }

std::string_view version_text() { return kVersion; }

}  // namespace bw
