#include "channels/fatal_error.h"

#include "channels/report_channel.h"

namespace bw {

void report_fatal_error(Console& console, const Failure& failure) {
  console.set_colour(colour::light_grey, colour::black);
  console.line_end();
  console.write("Error");
  console.write(printed_number(failure.number));
  console.write(" at pgm-ctr:");
  console.write(printed_number(failure.where.value()));
}

}  // namespace bw
