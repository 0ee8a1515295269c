#pragma once
// The program's own rules for texts, the same in every layer: upper-casing and number texts.
#include <string>
#include <string_view>

namespace bw {

// a to z, and the seven accented letters of code page 437 that have a capital there; every other
// byte stays as it is.
char upper_cased_byte(char c);
std::string upper_cased(std::string_view text);

// The longest number text, "-32768" and beyond for any int, fits this room; with its blank, the
// second.
constexpr std::size_t kNumberTextRoom = 12;
constexpr std::size_t kPrintedNumberRoom = kNumberTextRoom + 1;

// " 5", "-12", " 0": the sign place and the digits, built at the end of `room` and returned as
// a view of it, so that a hot loop needs no allocation.
std::string_view number_text(char (&room)[kNumberTextRoom], int value);
std::string number_text(int value);
// The number text and one trailing blank: the form in which a number is written out.
std::string_view printed_number(char (&room)[kPrintedNumberRoom], int value);
std::string printed_number(int value);

}  // namespace bw
