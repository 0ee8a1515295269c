#include "posix/port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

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

// The time-out counts from the device's last take, not from the first wait: a pipe of one page
// whose reader takes a page every 40 ms takes 40 KiB under a time-out of 150 ms; once the reader
// stops, the time-out ends the write, no sooner than 150 ms after the last page it took.
TEST(SendAll, TimesOutOnlyWhenTheDeviceTakesNothingForTheTimeOut) {
  using Clock = std::chrono::steady_clock;
  for (const int pages_read : {20, 3}) {
    SCOPED_TRACE(std::to_string(pages_read) + " pages read");
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 4096);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    Clock::time_point last_read{};
    std::thread reader([&] {
      char page[4096];
      for (int i = 0; i < pages_read; ++i) {
        std::this_thread::sleep_for(milliseconds(40));
        if (::read(ends[0], page, sizeof page) <= 0) break;
        last_read = Clock::now();
      }
    });
    const std::string bytes(40960, 'r');
    std::size_t taken = 0;
    int refusal = 0;
    const Sent sent = send_all(ends[1], bytes, milliseconds(150), taken, refusal);
    const Clock::time_point returned = Clock::now();
    ::close(ends[1]);  // a reader still waiting sees the end
    reader.join();
    if (pages_read * 4096 >= static_cast<int>(bytes.size())) {
      EXPECT_EQ(sent, Sent::all);
      EXPECT_EQ(taken, bytes.size());
    } else {
      EXPECT_EQ(sent, Sent::timed_out);
      EXPECT_EQ(taken, static_cast<std::size_t>(pages_read + 1) * 4096);
      EXPECT_GE(returned - last_read, milliseconds(140));
    }
    ::close(ends[0]);
  }
}

}  // namespace
}  // namespace bw::platform
