#include <span>

#include "base/location.h"
#include "channels/fatal_error.h"
#include "platform/host.h"
#include "platform/posix_io.h"
#include "summariser/run.h"
#include "summariser/usage.h"

BW_LOCATION_RANGE(1000);

int main(int argc, char** argv) {
  // Asked for its usage or version, the program reads, creates and renames nothing, and
  // leaves the terminal alone: this is decided before the host takes up the console.
  const std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (const auto text = bw::information_asked(arguments.subspan(1))) {
    const bw::Status written = bw::platform::write_standard_output(*text);
    if (!written.failed) return 0;
    const bw::Failure failure{bw::error_from_status(written), BW_HERE};
    bw::platform::write_standard_error(bw::diagnostic_line(failure));
    return failure.number;
  }
  auto host = bw::platform::make_posix_host(argc, argv);
  return bw::run_program(*host);
}
