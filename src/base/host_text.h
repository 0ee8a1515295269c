#pragma once
// Text at the host boundary: the program works in code page 437; the host speaks UTF-8.
#include <span>
#include <string>
#include <string_view>

namespace bw {

// One code page 437 byte as UTF-8 (the glyph, control bytes included: 01h is a smiley).
std::string_view cp437_glyph(unsigned char byte);
std::string cp437_to_utf8(std::string_view text);
// Valid UTF-8 becomes code page 437 ("?" for a character it lacks); other bytes stay as they are.
// The glyphs of the control bytes (a smiley, a note) give "?" too: typed text never turns into
// a line end or a beep that way.
std::string utf8_to_cp437(std::string_view text);
// Arguments as the one text the letters are read from: joined by single blanks, nothing
// dropped, in code page 437.
std::string letters_of(std::span<const std::string_view> arguments);

}  // namespace bw
