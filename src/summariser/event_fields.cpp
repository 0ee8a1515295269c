#include "summariser/event_fields.h"

#include <algorithm>
#include <cmath>

namespace bw::event_fields {

namespace {

// Numeric text read from left to right, one part of the number after another.
class NumericText {
 public:
  explicit NumericText(std::string_view text) : text_(text) {}

  void skip_leading_blanks() {
    while (at_one_of(" \t\n")) ++i_;
  }
  // An optional "+" or "-": true for "-".
  bool minus_sign() {
    if (!at_one_of("+-")) return false;
    return text_[i_++] == '-';
  }
  // The digits before and after a decimal point, as one run of digits in `mantissa` with
  // `scale` the power of ten that places the point. False when there are no digits at all.
  bool read_mantissa(double& mantissa, int& scale) {
    bool digits = false;
    for (; at_digit(); ++i_, digits = true) mantissa = mantissa * 10 + digit();
    if (at_one_of(".")) {
      for (++i_; at_digit(); ++i_, digits = true) {
        mantissa = mantissa * 10 + digit();
        --scale;
      }
    }
    return digits;
  }
  // "E" or "e", an optional sign and digits; 0 when there is no "E". Far beyond any power that
  // leaves a 16-bit number, the digits stop counting.
  int read_exponent() {
    if (!at_one_of("Ee")) return 0;
    ++i_;
    const bool negative = minus_sign();
    int exponent = 0;
    for (; at_digit(); ++i_) exponent = std::min(exponent * 10 + digit(), 9999);
    return negative ? -exponent : exponent;
  }

 private:
  bool at_digit() const { return i_ < text_.size() && is_digit(text_[i_]); }
  bool at_one_of(std::string_view set) const {
    return i_ < text_.size() && set.find(text_[i_]) != npos;
  }
  int digit() const { return text_[i_] - '0'; }

  std::string_view text_;
  std::size_t i_ = 0;
};

}  // namespace

int number_read_from(std::string_view text) {
  NumericText numeric(text);
  numeric.skip_leading_blanks();
  const bool negative = numeric.minus_sign();
  double mantissa = 0;
  int scale = 0;
  if (!numeric.read_mantissa(mantissa, scale)) return 0;
  scale += numeric.read_exponent();
  // Whole numbers, the times of every logoff, need no power of ten.
  const double value = scale == 0 ? mantissa : std::round(mantissa * std::pow(10.0, scale));
  if (!(value <= (negative ? 32768.0 : 32767.0))) return 0;
  return static_cast<int>(negative ? -value : value);
}

}  // namespace bw::event_fields
