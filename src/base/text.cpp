#include "base/text.h"

namespace bw {

std::string upper_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0x84: c = '\x8E'; break;  // ä
      case 0x94: c = '\x99'; break;  // ö
      case 0x81: c = '\x9A'; break;  // ü
      case 0x82: c = '\x90'; break;  // é
      case 0xA4: c = '\xA5'; break;  // ñ
      case 0x86: c = '\x8F'; break;  // å
      case 0x87: c = '\x80'; break;  // ç
      default:
        if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 'a' + 'A');
    }
  }
  return out;
}

std::string_view number_text(char (&room)[kNumberTextRoom], int value) {
  char* const end = room + kNumberTextRoom;
  char* p = end;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = value < 0 ? '-' : ' ';
  return {p, static_cast<std::size_t>(end - p)};
}

std::string number_text(int value) {
  char room[kNumberTextRoom];
  return std::string(number_text(room, value));
}

std::string printed_number(int value) {
  char room[kNumberTextRoom];
  std::string text(number_text(room, value));
  text += ' ';
  return text;
}

}  // namespace bw
