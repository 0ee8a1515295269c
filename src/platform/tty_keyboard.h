#pragma once
// Keys from the terminal, as the PC keyboard gives them: one character, or 00h and the scan
// code for the keys that have no character (function and cursor keys).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/posix_tty.h"

namespace bw::platform {

struct DecodedKey {
  enum class Kind { key, incomplete, ignored };
  Kind kind = Kind::incomplete;
  std::string key;         // the key, for Kind::key
  std::size_t length = 0;  // the bytes it takes from the input (key or ignored)
};

// The first key of the terminal's input: an xterm/VT escape sequence, a UTF-8 character (as its
// code page 437 byte) or a single byte. A sequence the PC has no key for is ignored whole.
DecodedKey decode_key(std::string_view input);

class TtyKeyboard : public Keyboard {
 public:
  // ESC alone is a key once this long has passed without the rest of a sequence.
  static constexpr std::int64_t kEscapeWait = 50;  // milliseconds

  explicit TtyKeyboard(Tty& tty) : tty_(tty) {}
  // Until the terminal hangs up.
  bool present() override { return !tty_.hung_up(); }
  std::string poll() override;
  void idle() override;

 private:
  Tty& tty_;
  std::string input_;
  std::optional<std::int64_t> incomplete_since_;
};

// Without a terminal nobody can press a key, and nothing waits for one.
class NoKeyboard : public Keyboard {
 public:
  bool present() override { return false; }
  std::string poll() override { return {}; }
  void idle() override {}
};

}  // namespace bw::platform
