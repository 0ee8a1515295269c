/*
 * Reports one failure in two forms, a console message and a line of text, both taking the location
 * from value().
 */
#include "channels/fatal_error.h"

#include <string>
#include <string_view>

#include "base/text.h"

namespace bw {

BW_LOCATION_RANGE(11000);

void report_fatal_error(Console& console, const Failure& failure) {
  console.set_colour(colour::light_grey, colour::black);
  console.line_end();
  console.write("Error");
  // printed_number brings its own blanks, so error 58 shows as "Error 58  at", with two blanks
  // before "at".
  console.write(printed_number(failure.number));
  console.write(" at pgm-ctr:");
  console.write(printed_number(failure.where.value()));
}

std::string diagnostic_line(const Failure& failure) {
  std::string text = "bwlogsum: error " + std::to_string(failure.number);
  if (const std::string_view meaning = error_meaning(failure.number); !meaning.empty()) {
    text += ": ";
    text += meaning;
  }
  // to_string adds no blanks, so the literals carry them.
  text += " (program location " + std::to_string(failure.where.value()) + ")";
  if (const std::string_view hint = failure.hint.words(); !hint.empty()) {
    text += "; ";
    text += hint;
  }
  return text + "\n";
}

}  // namespace bw
