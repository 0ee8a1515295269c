/*
 * Converts text between code page 437 bytes and UTF-8, with one glyph table serving both
 * directions. Towards UTF-8 a byte is the index into the table; the other way each character is
 * decoded to its code, which is then searched for among the glyphs of the upper 128 bytes. Bytes
 * below 0x80 pass through both conversions unchanged, and only cp437_glyph gives the pictures of
 * the control bytes. The command line's arguments are joined and take the same way into code page
 * 437.
 */
#include "base/host_text.h"

#include <array>
#include <cstdint>

namespace bw {

namespace {

// The glyphs of code page 437 as UTF-8, control bytes included, as the PC screen shows them.
// clang-format off
constexpr std::array<std::string_view, 256> kGlyphs = {
    "\x20", "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3", "\xe2\x99\xa0", "\xe2\x80\xa2",
    "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82", "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc",
    "\xe2\x96\xba", "\xe2\x97\x84", "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6", "\xc2\xa7", "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94", "\xe2\x96\xb2", "\xe2\x96\xbc",
    "\x20", "\x21", "\x22", "\x23", "\x24", "\x25", "\x26", "\x27",
    "\x28", "\x29", "\x2a", "\x2b", "\x2c", "\x2d", "\x2e", "\x2f",
    "\x30", "\x31", "\x32", "\x33", "\x34", "\x35", "\x36", "\x37",
    "\x38", "\x39", "\x3a", "\x3b", "\x3c", "\x3d", "\x3e", "\x3f",
    "\x40", "\x41", "\x42", "\x43", "\x44", "\x45", "\x46", "\x47",
    "\x48", "\x49", "\x4a", "\x4b", "\x4c", "\x4d", "\x4e", "\x4f",
    "\x50", "\x51", "\x52", "\x53", "\x54", "\x55", "\x56", "\x57",
    "\x58", "\x59", "\x5a", "\x5b", "\x5c", "\x5d", "\x5e", "\x5f",
    "\x60", "\x61", "\x62", "\x63", "\x64", "\x65", "\x66", "\x67",
    "\x68", "\x69", "\x6a", "\x6b", "\x6c", "\x6d", "\x6e", "\x6f",
    "\x70", "\x71", "\x72", "\x73", "\x74", "\x75", "\x76", "\x77",
    "\x78", "\x79", "\x7a", "\x7b", "\x7c", "\x7d", "\x7e", "\xe2\x8c\x82",
    "\xc3\x87", "\xc3\xbc", "\xc3\xa9", "\xc3\xa2", "\xc3\xa4", "\xc3\xa0", "\xc3\xa5", "\xc3\xa7",
    "\xc3\xaa", "\xc3\xab", "\xc3\xa8", "\xc3\xaf", "\xc3\xae", "\xc3\xac", "\xc3\x84", "\xc3\x85",
    "\xc3\x89", "\xc3\xa6", "\xc3\x86", "\xc3\xb4", "\xc3\xb6", "\xc3\xb2", "\xc3\xbb", "\xc3\xb9",
    "\xc3\xbf", "\xc3\x96", "\xc3\x9c", "\xc2\xa2", "\xc2\xa3", "\xc2\xa5", "\xe2\x82\xa7", "\xc6\x92",
    "\xc3\xa1", "\xc3\xad", "\xc3\xb3", "\xc3\xba", "\xc3\xb1", "\xc3\x91", "\xc2\xaa", "\xc2\xba",
    "\xc2\xbf", "\xe2\x8c\x90", "\xc2\xac", "\xc2\xbd", "\xc2\xbc", "\xc2\xa1", "\xc2\xab", "\xc2\xbb",
    "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82", "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96",
    "\xe2\x95\x95", "\xe2\x95\xa3", "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc", "\xe2\x95\x9e", "\xe2\x95\x9f",
    "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6", "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7",
    "\xe2\x95\xa8", "\xe2\x95\xa4", "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c", "\xe2\x96\x90", "\xe2\x96\x80",
    "\xce\xb1", "\xc3\x9f", "\xce\x93", "\xcf\x80", "\xce\xa3", "\xcf\x83", "\xc2\xb5", "\xcf\x84",
    "\xce\xa6", "\xce\x98", "\xce\xa9", "\xce\xb4", "\xe2\x88\x9e", "\xcf\x86", "\xce\xb5", "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1", "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1", "\xc3\xb7", "\xe2\x89\x88",
    "\xc2\xb0", "\xe2\x88\x99", "\xc2\xb7", "\xe2\x88\x9a", "\xe2\x81\xbf", "\xc2\xb2", "\xe2\x96\xa0", "\xc2\xa0",
};
// clang-format on

// Decodes one UTF-8 character at text[i]; returns its length, or 0 when the bytes there are not
// valid UTF-8 (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& code) {
  // Reads without a bounds check: the caller must pass an i inside the text, and later bytes are
  // read only after the length test below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // The lead byte gives the length and the top bits of the code; min is the smallest code that
    // needs that length. A continuation byte in the lead's place, 0x80 to 0xBF, matches no branch
    // and is refused.
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: for C3 A9 the code goes from 3 to 3 * 64 + 0x29 = 0xE9.
    code = code << 6 | (byte(k) & 0x3F);
  }
  // C0 80 decodes to 0, below its min of 0x80, and is refused here. By then code has been written,
  // so a caller may use it only when the length is not 0.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

char32_t glyph_code(unsigned char byte) {
  char32_t code = 0;
  // The length can be ignored because each table entry is exactly one valid character.
  decode_utf8(kGlyphs[byte], 0, code);
  return code;
}

}  // namespace

std::string_view cp437_glyph(unsigned char byte) { return kGlyphs[byte]; }

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a byte such as 0x82 would be negative without this cast, pass the test
    // below and be copied raw.
    const auto byte = static_cast<unsigned char>(c);
    // Going through the table here would turn a CR into a musical note and break the line ends.
    if (byte < 0x80) {
      out += c;
    } else {
      out += kGlyphs[byte];
    }
  }
  return out;
}

std::string utf8_to_cp437(std::string_view text) {
  std::string out;
  // Enough for the whole result, since each pass takes at least one byte and appends exactly one.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = decode_utf8(text, i, code);
    if (length == 0) {  // not UTF-8: taken as a code page 437 byte already
      // Only one byte is skipped, so decoding starts afresh at the next. A lone 0x82 stays 0x82,
      // but the pair C3 A9 is valid UTF-8 and becomes the single byte 0x82.
      out += text[i++];
      continue;
    }
    i += length;
    if (code < 0x80) {
      out += static_cast<char>(code);
      continue;
    }
    char byte = '?';
    // The search starts at 0x80, so a character that only a lower byte shows, such as the note of
    // 0x0D, ends as '?'. The counter is an int because an unsigned char could never pass 0xFF to
    // end the loop.
    for (int b = 0x80; b <= 0xFF; ++b) {
      if (glyph_code(static_cast<unsigned char>(b)) == code) {
        byte = static_cast<char>(b);
        break;
      }
    }
    out += byte;
  }
  return out;
}

std::string letters_of(std::span<const std::string_view> arguments) {
  std::string letters;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The space also keeps the last bytes of one argument from joining the next into one
    // character. Nothing is quoted, so an argument with a space in it reads like two.
    if (i > 0) letters += ' ';
    letters += arguments[i];
  }
  return utf8_to_cp437(letters);
}

}  // namespace bw
