/*
 * Upper-cases code page 437 text and writes integers as decimal text with a sign place in front.
 * Digits are laid down backwards from the end of a fixed buffer; the overloads that take the
 * caller's buffer return a view into it, and the others copy that view into a string.
 */
#include "base/text.h"

namespace bw {

char upper_cased_byte(char c) {
  switch (static_cast<unsigned char>(c)) {
    case 0x84: return '\x8E';  // ä
    case 0x94: return '\x99';  // ö
    case 0x81: return '\x9A';  // ü
    case 0x82: return '\x90';  // é
    case 0xA4: return '\xA5';  // ñ
    case 0x86: return '\x8F';  // å
    case 0x87: return '\x80';  // ç
    default: return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

std::string upper_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_cased_byte(c);
  return out;
}

namespace {

// Writes the number text so that it ends at `end`, and returns where it begins.
char* number_text_before(char* end, int value) {
  char* p = end;
  // Negating as unsigned keeps the lowest int from overflowing.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  // The body runs at least once, so 0 gives " 0".
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  *--p = value < 0 ? '-' : ' ';
  return p;
}

}  // namespace

std::string_view number_text(char (&room)[kNumberTextRoom], int value) {
  char* const end = room + kNumberTextRoom;
  const char* const begin = number_text_before(end, value);
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::string number_text(int value) {
  char room[kNumberTextRoom];
  return std::string(number_text(room, value));
}

std::string_view printed_number(char (&room)[kPrintedNumberRoom], int value) {
  char* const end = room + kPrintedNumberRoom;
  // The closing blank goes in first and the number ends before it: 42 gives " 42 ", -7 gives "-7
  // ".
  end[-1] = ' ';
  const char* const begin = number_text_before(end - 1, value);
  return {begin, static_cast<std::size_t>(end - begin)};
}

std::string printed_number(int value) {
  char room[kPrintedNumberRoom];
  return std::string(printed_number(room, value));
}

}  // namespace bw
