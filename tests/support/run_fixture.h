#pragma once
// A run of the program on a fake host, for tests of the steps.
#include <memory>

#include "fake_host.h"
#include "summariser/run.h"

namespace bw::testing {

struct RunFixture {
  FakeHost host;
  std::unique_ptr<Run> run;
  RunFixture() : run(std::make_unique<Run>(host)) {}
  const platform::Frame& screen() const { return host.video_.last; }
  // Row text with trailing blanks removed.
  std::string row(int r) const {
    std::string text = row_text(screen(), r);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

}  // namespace bw::testing
