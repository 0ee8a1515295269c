#include "summariser/start_up.h"

#include "base/host_text.h"
#include "base/text.h"
#include "summariser/clock_text.h"

namespace bw {

BW_LOCATION_RANGE(2000);

namespace {

void show_choices(Console& console, const Options& options) {
  if (!options.archive_log) console.write_line("\xFE Log renaming disabled.");
  switch (options.output) {
    case Options::Output::printer_assumed:
      console.write_line("\xFE Output device not specified: assuming printer output required.");
      break;
    case Options::Output::printer: console.write_line("\xFE Printer output requested."); break;
    case Options::Output::screen: console.write_line("\xFE Screen output requested."); break;
    case Options::Output::file:
      // Three texts, each written on a new row when it does not fit in the rest of the row
      // (Console::write): a long name starts a line of its own.
      console.write("\xFE Output to file (");
      console.write(options.device_name);
      console.write_line(") requested.");
      break;
    case Options::Output::none: break;  // the empty device name fails when the report opens
  }
}

// What a command line that names no device said instead; made only then, and without the
// memory for it the failure goes without.
Hint no_file_name(std::string_view letter) {
  return Hint::made([&] {
    const std::string shown = cp437_to_utf8(letter);
    return shown + " names no report file: put the name right after it, as in " + shown +
           "report.txt";
  });
}

// Only the letter is read: the rest of the word does not matter. A blank right after the N is
// that letter ("N S"): where a device's letter follows the blanks, the hint writes it at the N.
Hint no_such_letter(std::string_view remaining, bool after_n) {
  return Hint::made([&] {
    std::string words =
        "the letter \"" + cp437_to_utf8(remaining.substr(0, 1)) + "\" is none of P, S, F and D";
    const std::size_t next = remaining.find_first_not_of(' ');
    if (after_n && next != 0 && next != std::string_view::npos) {
      const char letter = remaining[next];
      if (std::string_view("PSFD").find(letter) != std::string_view::npos) {
        const bool file = letter == 'F' || letter == 'D';
        words += ": type N" + std::string(1, letter) + (file ? "report.txt" : "") +
                 ", with no blank after the N";
      }
    }
    return words + " (see bwlogsum --help)";
  });
}

}  // namespace

Options read_letters(std::string_view letters) {
  // Blanks before the letters do not count; the host hands them over as typed.
  const std::size_t first = letters.find_first_not_of(' ');
  const std::string arguments =
      upper_cased(first == std::string_view::npos ? std::string_view{} : letters.substr(first));

  Options options;
  std::string_view remaining = arguments;
  if (remaining.starts_with('N')) {
    options.archive_log = false;
    remaining.remove_prefix(1);  // blanks after the N stay
  }
  if (remaining.empty()) {
    options.device_name = "LPT1:";
    return options;
  }
  switch (remaining.front()) {
    case 'P':
      options.output = Options::Output::printer;
      options.device_name = "LPT1:";
      break;
    case 'S':
      options.output = Options::Output::screen;
      options.device_name = "SCRN:";
      break;
    case 'F':
    case 'D':
      options.output = Options::Output::file;
      options.device_name = std::string(remaining.substr(1));
      if (options.device_name.empty()) options.no_device = no_file_name(remaining);
      break;
    default:
      options.output = Options::Output::none;
      options.no_device = no_such_letter(remaining, !options.archive_log);
  }
  return options;
}

namespace {

void show_banner(Console& console, platform::Clock& clock) {
  console.line_end();
  console.set_colour(colour::yellow, colour::black);
  console.write("\xFE Brindlewharf Log Summary firing up at ");
  console.write(time_text(clock));  // the time is read before the date
  console.write(" ");
  console.write_line(date_text(clock));
  console.write_line("  Reads the board's activity log and writes a summary report of each call.");
  console.write_line("  The report goes to the printer, the screen or a file of your choosing.");
  console.write_line("  The log is then filed away under the date of the day before the run.");
  console.line_end();
  console.set_colour(colour::bright_white, colour::black);
}

}  // namespace

Options start_up(Console& console, platform::Clock& clock, const Options& options) {
  show_banner(console, clock);
  show_choices(console, options);
  return options;
}

}  // namespace bw
