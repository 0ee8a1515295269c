#include "console/terminal_keyboard.h"

#include <algorithm>

#include "base/host_text.h"

namespace bw {

namespace {

constexpr char kEscape = '\x1b';

DecodedKey scan(std::uint8_t code, std::size_t length) {
  return {DecodedKey::Kind::key, std::string{'\0', static_cast<char>(code)}, length};
}

DecodedKey ignored(std::size_t length) { return {DecodedKey::Kind::ignored, {}, length}; }

// The scan code of a cursor or function key named by the last byte of ESC [ ... or ESC O ...
int scan_of_letter(char letter) {
  switch (letter) {
    case 'A': return 0x48;  // Up
    case 'B': return 0x50;  // Down
    case 'C': return 0x4D;  // Right
    case 'D': return 0x4B;  // Left
    case 'H': return 0x47;  // Home
    case 'F': return 0x4F;  // End
    case 'P': return 0x3B;  // F1..F4
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    case 'Z': return 0x0F;  // Shift-Tab
    default: return 0;
  }
}

// ESC [ n ~
int scan_of_number(int number) {
  switch (number) {
    case 1:
    case 7: return 0x47;  // Home
    case 2: return 0x52;  // Ins
    case 3: return 0x53;  // Del
    case 4:
    case 8: return 0x4F;   // End
    case 5: return 0x49;   // PgUp
    case 6: return 0x51;   // PgDn
    case 11: return 0x3B;  // F1..F5
    case 12: return 0x3C;
    case 13: return 0x3D;
    case 14: return 0x3E;
    case 15: return 0x3F;
    case 17: return 0x40;  // F6..F10
    case 18: return 0x41;
    case 19: return 0x42;
    case 20: return 0x43;
    case 21: return 0x44;
    case 23: return 0x85;  // F11
    case 24: return 0x86;  // F12
    default: return 0;
  }
}

// The Linux console's F1 to F5: ESC [ [ A to E.
DecodedKey linux_console_function_key(std::string_view input) {
  if (input.size() < 4) return {};
  const char letter = input[3];
  if (letter < 'A' || letter > 'E') return ignored(4);
  return scan(static_cast<std::uint8_t>(0x3B + (letter - 'A')), 4);
}

// The first parameter of a control sequence, as its bytes come: the key's number. What follows
// ';' or ':' (the modifiers) does not change the key.
class FirstParameter {
 public:
  void take(unsigned char byte) {
    if (byte == ';' || byte == ':') {
      ended_ = true;
    } else if (byte >= '0' && byte <= '9' && !ended_) {
      value_ = std::min(999, (value_ < 0 ? 0 : value_ * 10) + (byte - '0'));
    }
  }
  int value() const { return value_; }  // -1 when there was none

 private:
  int value_ = -1;
  bool ended_ = false;
};

// The key that the final byte of a control sequence names, `length` bytes in all.
DecodedKey key_of_final_byte(unsigned char final_byte, int first_parameter, std::size_t length) {
  const int code = final_byte == '~' ? scan_of_number(first_parameter)
                                     : scan_of_letter(static_cast<char>(final_byte));
  return code ? scan(static_cast<std::uint8_t>(code), length) : ignored(length);
}

// ESC [, parameter and intermediate bytes (20h to 3Fh), and a final byte (40h to 7Eh).
DecodedKey control_sequence(std::string_view input) {
  if (input.size() >= 3 && input[2] == '[') return linux_console_function_key(input);
  FirstParameter first;
  for (std::size_t i = 2; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte >= 0x40 && byte <= 0x7E) return key_of_final_byte(byte, first.value(), i + 1);
    // Not a sequence after all: what came so far is dropped.
    if (byte < 0x20 || byte > 0x3F) return ignored(i);
    first.take(byte);
  }
  return {};
}

DecodedKey utf8_character(std::string_view input) {
  const auto lead = static_cast<unsigned char>(input[0]);
  const std::size_t length = lead >= 0xF0 && lead < 0xF8   ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 1;
  if (length == 1) return {DecodedKey::Kind::key, std::string(1, input[0]), 1};
  if (input.size() < length) {
    for (std::size_t i = 1; i < input.size(); ++i) {
      if ((static_cast<unsigned char>(input[i]) & 0xC0) != 0x80) {
        return {DecodedKey::Kind::key, std::string(1, input[0]), 1};
      }
    }
    return {};
  }
  const std::string byte = utf8_to_cp437(input.substr(0, length));
  if (byte.size() == 1) return {DecodedKey::Kind::key, byte, length};
  return {DecodedKey::Kind::key, std::string(1, input[0]), 1};  // not UTF-8: the byte itself
}

}  // namespace

DecodedKey decode_key(std::string_view input) {
  if (input.empty()) return {};
  if (input[0] != kEscape) {
    if (static_cast<unsigned char>(input[0]) < 0x80) {
      return {DecodedKey::Kind::key, std::string(1, input[0]), 1};
    }
    return utf8_character(input);
  }
  if (input.size() == 1) return {};  // ESC alone, or the start of a sequence still on its way
  if (input[1] == '[') return control_sequence(input);
  if (input[1] == 'O') {
    if (input.size() < 3) return {};
    if (input[2] == 'M') return {DecodedKey::Kind::key, "\r", 3};  // keypad Enter
    const int code = scan_of_letter(input[2]);
    return code ? scan(static_cast<std::uint8_t>(code), 3) : ignored(3);
  }
  return {DecodedKey::Kind::key, std::string(1, kEscape), 1};
}

std::string TerminalKeyboard::poll() {
  terminal_.read_waiting(input_);
  while (!input_.empty()) {
    DecodedKey decoded = decode_key(input_);
    if (decoded.kind == DecodedKey::Kind::incomplete) {
      const std::int64_t now = terminal_.now_ms();
      if (!incomplete_since_) incomplete_since_ = now;
      if (now - *incomplete_since_ < kEscapeWait) return {};
      // Nothing more came: the first byte was a key of its own.
      decoded = {DecodedKey::Kind::key, std::string(1, input_[0]), 1};
    }
    incomplete_since_.reset();
    input_.erase(0, decoded.length);
    if (decoded.kind == DecodedKey::Kind::key) return decoded.key;
  }
  return {};
}

void TerminalKeyboard::idle() {
  int wait = 50;
  if (incomplete_since_) {
    const std::int64_t left = kEscapeWait - (terminal_.now_ms() - *incomplete_since_);
    wait = left > 0 ? static_cast<int>(left) + 1 : 0;
  }
  terminal_.wait_for_input(wait);
}

}  // namespace bw
