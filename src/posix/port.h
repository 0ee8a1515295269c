#pragma once
// What the printer and the serial ports share: the host device that a port's variable names,
// and sending bytes to it without blocking for long.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/printer.h"

namespace bw::platform {

// How long a port may keep a byte waiting before it counts as timed out, unless
// BWLOGSUM_PORT_TIMEOUT says otherwise.
constexpr std::chrono::milliseconds kPortTimeOut{5000};

// The ports' time-out: BWLOGSUM_PORT_TIMEOUT, in seconds with at most three decimals, from
// 0.001 to 3600, when it is set and reads so; kPortTimeOut otherwise.
std::chrono::milliseconds port_time_out();

// Port `port`'s host device: the path in BWLOGSUM_<kind><port> ("BWLOGSUM_LPT1") when it is
// set and not empty, else the machine's own device, `fallback_prefix` and port - 1
// ("/dev/lp0").
PortDevice port_device(const char* kind, int port, const char* fallback_prefix);

enum class Sent { all, timed_out, refused };

// Writes all bytes to a non-blocking descriptor, waiting for room until the time-out has
// passed since the device last took nothing. `taken` counts the bytes it took; `refusal`
// holds the errno when the device refused the rest. The program ignores SIGPIPE from the host's
// making on (signals.h), so that a pipe whose reader has gone refuses with EPIPE.
Sent send_all(int fd, std::string_view bytes, std::chrono::milliseconds time_out,
              std::size_t& taken, int& refusal);

}  // namespace bw::platform
