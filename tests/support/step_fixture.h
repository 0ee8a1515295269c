#pragma once
// The parts a step works on, over a fake host, for tests of the steps.
#include "channels/log_reader.h"
#include "channels/report_channel.h"
#include "console/console.h"
#include "fake_host.h"
#include "summariser/call_table.h"

namespace bw::testing {

struct StepFixture {
  FakeHost host;
  Console console{host.video_, host.keyboard_};
  LogReader log{host.files_};
  ReportChannel report{report_outlets(host), console};
  CallTable calls;

  const Frame& screen() const { return host.video_.last; }
  // Row text with trailing blanks removed.
  std::string row(int r) const {
    std::string text = row_text(screen(), r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

}  // namespace bw::testing
