// Any bytes as the command tail: the start-up never fails, touches no file or port, and the
// choices it makes hold together with the text typed and with what the console shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "fake_host.h"
#include "summariser/start_up.h"

namespace {

using Output = bw::Options::Output;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "command line: %s\n", what);
  std::abort();
}

bool same(const bw::Options& a, const bw::Options& b) {
  return a.archive_log == b.archive_log && a.output == b.output && a.device_name == b.device_name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  bw::testing::FakeHost host;
  bw::Console console(host.video_, host.keyboard_);
  bw::Options options;
  try {
    options = bw::start_up(console, host.clock_, bw::parse_command_tail(tail));
  } catch (const bw::Failure& failure) {
    std::fprintf(stderr, "command line: error %d\n", failure.number);
    std::abort();
  }
  if (host.plan.operations != 0) finding("the start-up touched a file or a port");
  if (console.attribute() != 0x0F) finding("colour after the start-up");
  if (console.write_column() != 1) finding("the last console line is not ended");

  // Letter case and leading blanks make no difference: the tail lowered in A to Z only, which
  // its reading upper-cases back exactly, is read alike.
  std::string lower = tail;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!same(options, bw::parse_command_tail(lower))) finding("case matters");
  if (!same(options, bw::parse_command_tail("  " + tail))) finding("leading blanks matter");

  // What remains after the leading blanks and the N is read by its first letter alone.
  const std::string typed = bw::upper_cased(tail);
  std::string_view rest = typed;
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  if (options.archive_log == rest.starts_with('N')) finding("the N");
  if (!options.archive_log) rest.remove_prefix(1);
  const char letter = rest.empty() ? '\0' : rest.front();
  switch (options.output) {
    case Output::printer_assumed:
      if (!rest.empty() || options.device_name != "LPT1:") finding("printer assumed");
      break;
    case Output::printer:
      if (letter != 'P' || options.device_name != "LPT1:") finding("printer");
      break;
    case Output::screen:
      if (letter != 'S' || options.device_name != "SCRN:") finding("screen");
      break;
    case Output::file:
      if ((letter != 'F' && letter != 'D') || options.device_name != rest.substr(1))
        finding("file");
      break;
    case Output::none:
      if (rest.empty() || std::string_view("PSFD").find(letter) != std::string_view::npos ||
          !options.device_name.empty()) {
        finding("no device");
      }
      break;
  }
  return 0;
}
