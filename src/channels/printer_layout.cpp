/*
 * Lays out printer output by one walk, play, which serves both the full layout and the count after
 * a partial write, so the two agree.
 */
#include "channels/printer_layout.h"

namespace bw {

template <typename Put>
void PrinterWrite::play(int& columns, Put&& put) const {
  const auto end_line = [&columns, &put] {
    if (!put('\r') || !put('\n')) return false;
    columns = 0;
    return true;
  };
  if (line_end_) {
    end_line();
    return;
  }
  const int length = static_cast<int>(text_.size());
  // From count 75, 5 bytes fit and 6 start a new line; texts over 80 bytes just wrap.
  const bool starts_anew =
      length >= 1 && length <= kPrinterLineWidth && columns + length > kPrinterLineWidth;
  if (starts_anew && !end_line()) return;
  for (char byte : text_) {
    if (!put(byte)) return;
    if (++columns == kPrinterLineWidth && !end_line()) return;
  }
}

int PrinterWrite::lay_out(int columns, std::string& bytes) const {
  bytes.clear();
  play(columns, [&bytes](char byte) {
    bytes.push_back(byte);
    return true;
  });
  return columns;
}

// From 78, "abc" with 3 taken gives CR, LF, "a": count 1.
int PrinterWrite::columns_after(int columns, std::size_t taken) const {
  play(columns, [&taken](char) {
    if (taken == 0) return false;
    --taken;
    return true;
  });
  return columns;
}

}  // namespace bw
