#pragma once
// The printer's line: 80 columns, each byte sent taking one, control bytes too.
#include <cstddef>
#include <string>
#include <string_view>

namespace bw {

constexpr int kPrinterLineWidth = 80;

// One text or one line end as a printer port gets it, laid out from the port's column count
// (the bytes sent since its last line end):
// - a text of 1 to 80 bytes that would run past column 80 starts a new line: a line end first;
// - a byte that fills column 80 is followed at once by a line end;
// - a line end is CR LF and sets the count to 0.
// The text's own bytes, CR and LF among them, are columns like any other.
class PrinterWrite {
 public:
  static PrinterWrite text(std::string_view text) { return PrinterWrite(text, false); }
  static PrinterWrite line_end() { return PrinterWrite({}, true); }

  // Puts the bytes for the port in `bytes`, in place of what it held, and returns the column
  // count once the port has taken them all.
  int lay_out(int columns, std::string& bytes) const;
  // The count once the port has taken only the first `taken` of those bytes: where the layout
  // stands before the first byte refused. A line end cut after its CR has not ended the line.
  int columns_after(int columns, std::size_t taken) const;

 private:
  PrinterWrite(std::string_view text, bool line_end) : text_(text), line_end_(line_end) {}
  // Hands each byte to `put` in the order the port gets it, moving `columns` along; stops at
  // the first byte that `put` refuses (returns false for).
  template <typename Put>
  void play(int& columns, Put&& put) const;

  std::string_view text_;
  bool line_end_;
};

}  // namespace bw
