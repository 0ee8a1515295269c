#include "base/location.h"
#include "platform/host.h"
#include "summariser/run.h"

BW_LOCATION_RANGE(1000);

int main(int argc, char** argv) {
  auto host = bw::platform::make_posix_host(argc, argv);
  return bw::run_program(*host);
}
