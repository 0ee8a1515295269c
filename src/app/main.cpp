#include "platform/host.h"
#include "summariser/run.h"

int main(int argc, char** argv) {
  auto host = bw::platform::make_posix_host(argc, argv);
  return bw::run_program(*host);
}
