#include "summariser/start_up.h"

#include "summariser/run.h"

namespace bw {

namespace {

constexpr const char* kMonthNames[12] = {"January",   "Feburary", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

void write_line(Console& console, std::string_view text) {
  console.write(text);
  console.line_end();
}

}  // namespace

std::string upper_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x84: c = '\x8E'; break;  // ä
      case 0x94: c = '\x99'; break;  // ö
      case 0x81: c = '\x9A'; break;  // ü
      case 0x82: c = '\x90'; break;  // é
      case 0xA4: c = '\xA5'; break;  // ñ
      case 0x86: c = '\x8F'; break;  // å
      case 0x87: c = '\x80'; break;  // ç
      default:
        if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 0x20);
    }
  }
  return out;
}

void start_up(Run& run) {
  for (int m = 1; m <= 12; ++m) run.month_names[m] = kMonthNames[m - 1];

  Console& console = run.console;
  console.line_end();
  console.set_colour(colour::yellow, colour::black);
  console.write("\xFE Brindlewharf Log Summary firing up at ");
  console.write(time_text(run));
  console.write(" ");
  console.write(date_text(run));
  console.line_end();
  write_line(console, "  Reads the board's activity log and writes the day's summary report.");
  write_line(console, "  Reports go to the printer, the screen or a file of your choosing.");
  write_line(console, "  The log is then filed away under the date it records.");
  console.line_end();
  console.set_colour(colour::bright_white, colour::black);

  std::string tail = run.host.command_tail();
  const std::size_t first = tail.find_first_not_of(' ');
  std::string arguments = upper_cased(
      first == std::string::npos ? std::string_view{} : std::string_view(tail).substr(first));

  run.rename_log = true;
  std::string_view remaining = arguments;
  if (remaining.starts_with('N')) {
    write_line(console, "\xFE Log renaming disabled.");
    run.rename_log = false;
    remaining.remove_prefix(1);
  }

  if (remaining.empty()) {
    write_line(console, "\xFE Output device not specified: assuming printer output required.");
    run.device_name = "LPT1:";
    return;
  }
  run.output_letter = std::string(remaining.substr(0, 1));
  const std::string_view rest = remaining.substr(1);
  switch (remaining.front()) {
    case 'P':
      write_line(console, "\xFE Printer output requested.");
      run.device_name = "LPT1:";
      break;
    case 'S':
      write_line(console, "\xFE Screen output requested.");
      run.device_name = "SCRN:";
      break;
    case 'F':
    case 'D':
      console.write("\xFE Output to file (");
      console.write(rest);
      console.write(") requested.");
      console.line_end();
      run.device_name = std::string(rest);
      break;
    default: break;  // the empty device name fails when the report channel opens
  }
}

}  // namespace bw
