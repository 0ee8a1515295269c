/*
 * Gathers references to the host's files and ports; array index 0 holds port 1.
 */
#include "channels/report_outlets.h"

#include "platform/host.h"

namespace bw {

ReportOutlets report_outlets(platform::Host& host) {
  return {host.files(),
          {host.printer(1), host.printer(2), host.printer(3)},
          {host.serial(1), host.serial(2)}};
}

}  // namespace bw
