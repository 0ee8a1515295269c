/*
 * Answers a request for the usage or version text, and returns nullopt for any other command line.
 * The function itself prints nothing: it hands back a view of a fixed text, which stays valid for
 * the whole run because both texts are string literals.
 */
#include "summariser/usage.h"

#include "base/location.h"

namespace bw {

BW_LOCATION_RANGE(20000);

namespace {

// A raw string, so line breaks, blanks and quotes come out exactly as typed here. Nothing ties it
// to parse_command_tail: a change to the letters there needs the same change here.
constexpr std::string_view kUsage =
    R"(Usage: bwlogsum [N][P | S | Fname | Dname]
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

Environment:
  BWLOGSUM_LPT1..3  the printer ports' host devices (default /dev/lp0..2): a
                    device, a capture file, or "|" and a print command that
                    takes the report on its standard input: '|lp -s -d office'
  BWLOGSUM_COM1..2  the serial ports' host devices (default /dev/ttyS0..1)

The exit status is 0 after a normal end, otherwise the error number; the
error is also told on standard error, with what was at fault.
The report, every error and examples: man bwlogsum
)";

// BWLOGSUM_VERSION has to be a quoted literal, since the three pieces are joined at compile time.
constexpr std::string_view kVersion = "bwlogsum " BWLOGSUM_VERSION "\n";

}  // namespace

std::optional<std::string_view> information_asked(std::span<char* const> arguments) {
  // A second word rules the request out: "--help S" gives nullopt.
  if (arguments.size() != 1) return std::nullopt;
  const std::string_view argument = arguments[0];
  // Case counts here, unlike for the letters: "-H" does not match.
  if (argument == "--help" || argument == "-h") return kUsage;
  if (argument == "--version") return kVersion;
  return std::nullopt;
}

}  // namespace bw
