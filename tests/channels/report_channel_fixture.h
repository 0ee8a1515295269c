#pragma once
// A report channel over a fake host, for the tests of the channel and of its devices.
#include <gtest/gtest.h>

#include <string>

#include "channels/report_channel.h"
#include "fake_host.h"

namespace bw::testing {

// The host, the console over its video and keyboard, and the channel over both. A table whose
// rows must not see each other's output makes one for each row.
struct ChannelOnAFakeHost {
  FakeHost host;
  Console console{host.video_, host.keyboard_};
  ReportChannel channel{report_outlets(host), console};

  const std::string& file(const std::string& name) { return host.files_.files.at(name); }
  const std::string& printed(int port = 1) { return host.printers_[port - 1].printed; }
  std::string screen_row(int row) { return row_text(console.frame(), row); }
};

class ReportChannelFixture : public ::testing::Test, protected ChannelOnAFakeHost {};

}  // namespace bw::testing
