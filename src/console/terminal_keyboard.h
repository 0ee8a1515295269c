#pragma once
// Keys from a terminal's input, as the PC keyboard gives them: one character, or 00h and the
// scan code for the keys that have no character (function and cursor keys).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keyboard.h"

namespace bw {

struct DecodedKey {
  enum class Kind { key, incomplete, ignored };
  Kind kind = Kind::incomplete;
  std::string key;         // the key, for Kind::key
  std::size_t length = 0;  // the bytes it takes from the input (key or ignored)
};

// The first key of the terminal's input: an xterm/VT escape sequence, a UTF-8 character (as its
// code page 437 byte) or a single byte. A sequence the PC has no key for is ignored whole.
DecodedKey decode_key(std::string_view input);

// The terminal's input as the keyboard reads it.
class TerminalInput {
 public:
  virtual ~TerminalInput() = default;
  // Appends whatever input is waiting, without waiting.
  virtual void read_waiting(std::string& into) = 0;
  // Waits up to `timeout_ms` for input.
  virtual void wait_for_input(int timeout_ms) = 0;
  // The terminal hung up: no key will come any more.
  virtual bool hung_up() const = 0;
  virtual std::int64_t now_ms() = 0;  // monotonic
};

class TerminalKeyboard final : public Keyboard {
 public:
  // ESC alone is a key once this long has passed without the rest of a sequence.
  static constexpr std::int64_t kEscapeWait = 50;  // milliseconds

  explicit TerminalKeyboard(TerminalInput& input) : terminal_(input) {}
  // Until the terminal hangs up.
  bool present() override { return !terminal_.hung_up(); }
  std::string poll() override;
  void idle() override;

 private:
  TerminalInput& terminal_;
  std::string input_;
  std::optional<std::int64_t> incomplete_since_;
};

}  // namespace bw
