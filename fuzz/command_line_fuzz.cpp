// Any bytes as the command tail: the start-up never fails and settles exactly the choices of
// the option table, on the text upper-cased by the command line's own rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_host.h"
#include "summariser/run.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "command line: %s\n", what);
  std::abort();
}

std::string upper_cased(std::string text) {
  static const std::string from = "\x84\x94\x81\x82\xA4\x86\x87";
  static const std::string to = "\x8E\x99\x9A\x90\xA5\x8F\x80";
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (const auto at = from.find(c); at != std::string::npos) c = to[at];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bw::testing::FakeHost host;
  host.tail.assign(reinterpret_cast<const char*>(data), size);
  bw::Run run(host);
  try {
    bw::start_up(run);
  } catch (const bw::Failure& failure) {
    std::fprintf(stderr, "command line: error %d\n", failure.number);
    std::abort();
  }

  const std::size_t first = host.tail.find_first_not_of(' ');
  std::string text = upper_cased(first == std::string::npos ? "" : host.tail.substr(first));
  const bool keep = !text.empty() && text[0] == 'N';
  if (keep) text.erase(0, 1);
  if (run.rename_log == keep) finding("rename flag");

  std::string device, letter = text.substr(0, text.empty() ? 0 : 1);
  if (text.empty()) {
    device = "LPT1:";
  } else if (text[0] == 'P') {
    device = "LPT1:";
  } else if (text[0] == 'S') {
    device = "SCRN:";
  } else if (text[0] == 'F' || text[0] == 'D') {
    device = text.substr(1);
  }
  if (run.device_name != device) finding("device name");
  if (run.output_letter != letter) finding("output letter");
  if (run.console.attribute() != 0x0F) finding("colour after the start-up");
  if (run.console.write_column() != 1) finding("the last console line is not ended");
  if (host.plan.operations != 0) finding("the start-up touched a file or a port");
  return 0;
}
