/*
 * Checks how terminal bytes become PC keys, first in decode_key alone and then through
 * TerminalKeyboard, which holds back a beginning that may still grow. The decoder reports a key, a
 * sequence to ignore or an incomplete one, with the bytes used. The keyboard tests feed it through
 * HandInput, whose clock moves only when a test sets it, so the 50 ms escape wait is checked to
 * the millisecond without sleeping. A last test joins the keyboard to Console's key wait.
 */
#include "console/terminal_keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "fake_host.h"

namespace bw {
namespace {

using Kind = DecodedKey::Kind;

// The braces matter: they make a two-character string, whereas parentheses would ask for zero
// copies of the second character.
std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

TEST(DecodeKey, TurnsTerminalSequencesIntoPcKeys) {
  struct Case {
    std::string input;
    std::string key;
    std::size_t length;
  };
  // The length tells the caller how much input to drop: 3 for the square, leaving "rest".
  // Modifiers are read but not kept, so "\x1b[1;5D" gives the same key as a plain left arrow, only
  // with 6 bytes used.
  const Case cases[] = {
      {"a", "a", 1},
      {"\r", "\r", 1},
      {"\x1b"
       "x",
       "\x1b", 1},  // ESC with a key after it: ESC first
      {"\x1bOP", scan(0x3B), 3},
      {"\x1bOS", scan(0x3E), 3},
      {"\x1b[11~", scan(0x3B), 5},
      {"\x1b[15~", scan(0x3F), 5},
      {"\x1b[17~", scan(0x40), 5},
      {"\x1b[21~", scan(0x44), 5},
      {"\x1b[23~", scan(0x85), 5},
      {"\x1b[24~", scan(0x86), 5},
      {"\x1b[[A", scan(0x3B), 4},
      {"\x1b[[E", scan(0x3F), 4},
      {"\x1b[A", scan(0x48), 3},
      {"\x1bOB", scan(0x50), 3},
      {"\x1b[C", scan(0x4D), 3},
      {"\x1b[D", scan(0x4B), 3},
      {"\x1b[1;5D", scan(0x4B), 6},
      {"\x1b[H", scan(0x47), 3},
      {"\x1b[1~", scan(0x47), 4},
      {"\x1bOF", scan(0x4F), 3},
      {"\x1b[4~", scan(0x4F), 4},
      {"\x1b[5~", scan(0x49), 4},
      {"\x1b[6~", scan(0x51), 4},
      {"\x1b[2~", scan(0x52), 4},
      {"\x1b[3~", scan(0x53), 4},
      {"\x1b[3;2~", scan(0x53), 6},
      {"\xc3\xa9", "\x82", 2},  // é, as code page 437 has it
      {"\xe2\x96\xa0rest", "\xfe", 3},
      {"\xff", "\xff", 1},  // not UTF-8: the byte as it came
  };
  for (const Case& c : cases) {
    const DecodedKey decoded = decode_key(c.input);
    EXPECT_EQ(decoded.kind, Kind::key) << ::testing::PrintToString(c.input);
    EXPECT_EQ(decoded.key, c.key) << ::testing::PrintToString(c.input);
    EXPECT_EQ(decoded.length, c.length) << ::testing::PrintToString(c.input);
  }
}

TEST(DecodeKey, WaitsForTheRestOfASequenceAndDropsUnknownOnes) {
  // Each of these could still turn into something longer. "\x1b[1", for instance, may end as
  // "\x1b[1~" (scan 0x47) or "\x1b[15~" (scan 0x3F), so deciding early would give a wrong key.
  for (const std::string input :
       {"", "\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1bO", "\xc3", "\xe2\x96"}) {
    EXPECT_EQ(decode_key(input).kind, Kind::incomplete) << ::testing::PrintToString(input);
  }
  // An unknown sequence must be measured to its end, or its digits would arrive as typed keys;
  // here 5 bytes go and "a" remains.
  const DecodedKey unknown = decode_key("\x1b[99~a");
  EXPECT_EQ(unknown.kind, Kind::ignored);
  EXPECT_EQ(unknown.length, 5u);
  const DecodedKey mouse = decode_key("\x1b[<0;3;4M");
  EXPECT_EQ(mouse.kind, Kind::ignored);
  EXPECT_EQ(mouse.length, 9u);
}

// The terminal's input with a clock set by hand: bytes arrive when the test puts them there.
class HandInput final : public TerminalInput {
 public:
  std::string arriving;
  std::int64_t now = 0;
  bool hung = false;
  std::vector<int> waits;  // the timeout of each wait for input, in order
  std::function<void()> on_wait;

  void read_waiting(std::string& into) override {
    // Appends, so bytes the caller still holds from an earlier read stay in front; clearing the
    // source hands each byte over once.
    into += arriving;
    arriving.clear();
  }
  void wait_for_input(int timeout_ms) override {
    // Recorded before the hook runs, so on_wait can count the current wait too.
    waits.push_back(timeout_ms);
    // Tests that set no hook leave it empty, and calling an empty std::function would throw.
    if (on_wait) on_wait();
  }
  bool hung_up() const override { return hung; }
  std::int64_t now_ms() override { return now; }
};

TEST(TerminalKeyboard, ABeginningLeftAloneForTheEscapeWaitIsAKeyOfItsOwn) {
  // One entry is one call of poll; an empty key means that poll had nothing to give yet.
  struct Poll {
    std::int64_t at;  // milliseconds
    std::string arrives;
    std::string key;
  };
  struct Case {
    const char* what;
    std::vector<Poll> polls;
  };
  // A later byte does not restart the wait: with ESC at 0 and "[" at 40, time is up at 50, and the
  // two come out as separate keys. A new ESC at 100 has until 150.
  const Case cases[] = {
      {"ESC alone", {{0, "\x1b", ""}, {49, "", ""}, {50, "", "\x1b"}, {51, "", ""}}},
      {"a sequence in pieces within the wait",
       {{0, "\x1b", ""}, {30, "[", ""}, {49, "A", scan(0x48)}}},
      {"the wait runs from the first byte of the sequence",
       {{0, "\x1b", ""}, {40, "[", ""}, {50, "", "\x1b"}, {50, "", "["}}},
      {"each sequence waits afresh",
       {{0, "\x1b", ""}, {50, "", "\x1b"}, {100, "\x1b", ""}, {149, "", ""}, {150, "", "\x1b"}}},
      {"a UTF-8 character cut short", {{0, "\xc3", ""}, {50, "", "\xc3"}}},
      {"a UTF-8 character in two reads", {{0, "\xc3", ""}, {10, "\xa9", "\x82"}}},
      {"keys read together come one at a time", {{0, "ab", "a"}, {0, "", "b"}, {0, "", ""}}},
      {"a sequence the PC has no key for is passed over", {{0, "\x1b[99~a", "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandInput input;
    TerminalKeyboard keyboard(input);
    for (const Poll& poll : c.polls) {
      input.now = poll.at;
      input.arriving += poll.arrives;
      EXPECT_EQ(keyboard.poll(), poll.key) << "at " << poll.at << " ms";
    }
  }
}

TEST(TerminalKeyboard, IdleWaitsNoLongerThanTheRestOfTheEscapeWait) {
  struct Case {
    const char* what;
    std::string arrived;  // at 0 ms, and polled then
    std::int64_t idle_at;
    int wait;
  };
  // With no beginning held, idle waits 50 ms. Otherwise it waits one millisecond more than the
  // time left, 50 - 20 + 1 = 31 for an ESC 20 ms old, and 0 once the time is up.
  const Case cases[] = {
      {"nothing waiting", "", 0, 50},
      {"a whole key taken", "a", 0, 50},
      {"ESC just come", "\x1b", 0, 51},
      {"ESC come 20 ms ago", "\x1b", 20, 31},
      {"ESC's wait ends in 1 ms", "\x1b", 49, 2},
      {"ESC's wait is over", "\x1b", 50, 0},
      {"ESC's wait long over", "\x1b", 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandInput input;
    TerminalKeyboard keyboard(input);
    input.arriving = c.arrived;
    // This poll takes the bytes in at 0 ms, which starts the escape wait.
    keyboard.poll();
    input.now = c.idle_at;
    keyboard.idle();
    // Comparing the whole list also checks that idle waited exactly once.
    EXPECT_EQ(input.waits, std::vector<int>{c.wait});
  }
}

TEST(TerminalKeyboard, AKeyWaitEndsWhenTheTerminalHangsUp) {
  HandInput input;
  TerminalKeyboard keyboard(input);
  EXPECT_TRUE(keyboard.present());
  input.on_wait = [&] {
    if (input.waits.size() == 3) input.hung = true;
    // Turns an endless key wait into a failed test instead of a hang.
    if (input.waits.size() > 100) throw std::runtime_error("the key wait goes on after a hang-up");
  };
  testing::FakeVideo video;
  Console console(video, keyboard);
  EXPECT_NO_THROW(console.wait_for_key());
  EXPECT_FALSE(keyboard.present());
  // The hang-up came during the third wait, so a fourth would mean it went unnoticed.
  EXPECT_EQ(input.waits.size(), 3u);
}

}  // namespace
}  // namespace bw
