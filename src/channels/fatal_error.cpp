#include "channels/fatal_error.h"

#include <string>

#include "base/text.h"

namespace bw {

BW_LOCATION_RANGE(11000);

void report_fatal_error(Console& console, const Failure& failure) {
  console.set_colour(colour::light_grey, colour::black);
  console.line_end();
  console.write("Error");
  console.write(printed_number(failure.number));
  console.write(" at pgm-ctr:");
  console.write(printed_number(failure.where.value()));
}

namespace {

std::string line(int number, std::string_view location, std::string_view hint) {
  std::string text = "bwlogsum: error " + std::to_string(number);
  if (const std::string_view meaning = error_meaning(number); !meaning.empty()) {
    text += ": ";
    text += meaning;
  }
  text += location;
  if (!hint.empty()) {
    text += "; ";
    text += hint;
  }
  return text + "\n";
}

}  // namespace

std::string diagnostic_line(const Failure& failure) {
  return line(failure.number, " (program location " + std::to_string(failure.where.value()) + ")",
              failure.hint.words());
}

std::string diagnostic_line(int number, std::string_view hint) { return line(number, {}, hint); }

}  // namespace bw
