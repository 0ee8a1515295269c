#pragma once
// A console frame as a failing test shows it: the cursor and wrap state, then each row that is
// not blank in the default colour, its text (bytes outside ASCII as \xNN) and where its
// attribute changes, so that frames that differ only in colour differ here too.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "console/video.h"

namespace bw {

inline void PrintTo(const Frame& frame, std::ostream* out) {
  *out << "{cursor " << frame.row << "," << frame.column
       << (frame.wrap_pending ? ", wrap pending" : "") << "; rows not shown are blank";
  for (int row = 1; row <= kRows; ++row) {
    std::string text, attributes;
    std::size_t text_end = 0;
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = frame.at(row, column);
      char shown[16];
      if (cell.ch >= 0x20 && cell.ch < 0x7f) {
        text += static_cast<char>(cell.ch);
      } else {
        std::snprintf(shown, sizeof shown, "\\x%02X", cell.ch);
        text += shown;
      }
      if (cell.ch != ' ') text_end = text.size();
      if (column > 1 && cell.attr == frame.at(row, column - 1).attr) continue;
      std::snprintf(shown, sizeof shown, " %d:%02x", column, cell.attr);
      attributes += shown;
    }
    text.resize(text_end);
    if (text.empty() && attributes == " 1:07") continue;
    *out << "\n" << (row < 10 ? " " : "") << row << " |" << text << "|" << attributes;
  }
  *out << "}";
}

}  // namespace bw
