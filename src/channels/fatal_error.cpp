#include "channels/fatal_error.h"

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

}  // namespace bw
