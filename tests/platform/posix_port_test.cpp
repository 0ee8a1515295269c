#include "platform/posix_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace bw::platform {
namespace {

using std::chrono::milliseconds;

// The ports' time-out as the variable sets it: whole seconds and up to three decimals, from a
// millisecond to an hour; any other value leaves the five seconds.
TEST(PortTimeOut, IsTheVariablesSecondsWhenTheyReadSo) {
  const struct {
    std::optional<const char*> value;  // nothing: the variable is not set
    milliseconds time_out;
  } cases[] = {
      {std::nullopt, milliseconds(5000)}, {"30", milliseconds(30000)},
      {"0.2", milliseconds(200)},         {"1.25", milliseconds(1250)},
      {"0.001", milliseconds(1)},         {"3600", milliseconds(3600000)},
      {"007.500", milliseconds(7500)},    {"", milliseconds(5000)},
      {"0", milliseconds(5000)},          {"0.000", milliseconds(5000)},
      {"0.0001", milliseconds(5000)},     {"3600.001", milliseconds(5000)},
      {"99999", milliseconds(5000)},      {"5.", milliseconds(5000)},
      {".5", milliseconds(5000)},         {"-1", milliseconds(5000)},
      {"+2", milliseconds(5000)},         {" 2", milliseconds(5000)},
      {"2s", milliseconds(5000)},         {"1e3", milliseconds(5000)},
      {"1,5", milliseconds(5000)},        {"1.2.3", milliseconds(5000)},
  };
  for (const auto& c : cases) {
    if (c.value) {
      ::setenv("BWLOGSUM_PORT_TIMEOUT", *c.value, 1);
    } else {
      ::unsetenv("BWLOGSUM_PORT_TIMEOUT");
    }
    EXPECT_EQ(port_time_out(), c.time_out) << (c.value ? *c.value : "not set");
  }
  ::unsetenv("BWLOGSUM_PORT_TIMEOUT");
}

}  // namespace
}  // namespace bw::platform
