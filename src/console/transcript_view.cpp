#include "console/transcript_view.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"
#include "base/host_text.h"

namespace bw {

namespace {

// A blank or a NUL, either of which shows as an empty cell: the transcript leaves them out at
// the end of a row, and a row of nothing else below the cursor is not shown.
bool blank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0x00; }

// Each glyph's UTF-8 in four bytes, and its length: a row is put together by fixed-size copies.
struct GlyphBytes {
  char bytes[256][4] = {};
  std::uint8_t length[256] = {};
  GlyphBytes() {
    for (int ch = 0; ch < 256; ++ch) {
      const std::string_view glyph = cp437_glyph(static_cast<unsigned char>(ch));
      std::memcpy(bytes[ch], glyph.data(), glyph.size());
      length[ch] = static_cast<std::uint8_t>(glyph.size());
    }
  }
};

const GlyphBytes& glyph_bytes() {
  static const GlyphBytes table;
  return table;
}

// Four cells read as one word: the character bytes, each in the low byte of a 16-bit lane, the
// first cell's lowest on either byte order.
static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);
std::uint64_t characters_of_four(const Cell* cells) {
  return first_byte_lowest(cells) & 0x00FF00FF00FF00FFu;
}

constexpr std::uint64_t kLaneBit7 = 0x0080008000800080u;

// All four are blanks or NULs, each of which shows as an empty cell.
bool four_blank(const Cell* cells) {
  return (characters_of_four(cells) & 0x00DF00DF00DF00DFu) == 0;
}

// All four are printable ASCII (20h to 7Eh), each its own one byte of UTF-8: packed into
// `packed`, whose bytes in memory are the four in order.
bool four_printable(const Cell* cells, std::uint32_t& packed) {
  const std::uint64_t x = characters_of_four(cells);
  const bool printable = (x & kLaneBit7) == 0 &&                                  // below 80h
                         ((x + 0x0060006000600060u) & kLaneBit7) == kLaneBit7 &&  // from 20h
                         ((x + 0x0001000100010001u) & kLaneBit7) == 0;            // not 7Fh
  if (!printable) return false;
  std::uint64_t bytes = (x | (x >> 8)) & 0x0000FFFF0000FFFFu;
  bytes = (bytes | (bytes >> 16)) & 0x00000000FFFFFFFFu;
  packed = static_cast<std::uint32_t>(bytes);
  if constexpr (std::endian::native == std::endian::big) packed = __builtin_bswap32(packed);
  return true;
}

// The row's glyphs and its line end at `at`, which has room for three bytes a cell and one
// more; returns the end of what was put.
char* put_transcript_line(char* at, const Cell* row) {
  // Most rows are short text and blanks: the blanks are passed over four at a time, and most
  // text is printable ASCII, copied four at a time.
  int length = kColumns;
  while (length >= 4 && four_blank(row + length - 4)) length -= 4;
  while (length > 0 && blank(row[length - 1])) --length;
  const GlyphBytes& glyphs = glyph_bytes();
  int column = 0;
  for (std::uint32_t packed; column + 4 <= length;) {
    if (four_printable(row + column, packed)) {
      std::memcpy(at, &packed, 4);
      at += 4;
      column += 4;
      continue;
    }
    for (const int end = column + 4; column < end; ++column) {
      const std::uint8_t ch = row[column].ch;
      std::memcpy(at, glyphs.bytes[ch], 4);
      at += glyphs.length[ch];
    }
  }
  for (; column < length; ++column) {
    const std::uint8_t ch = row[column].ch;
    std::memcpy(at, glyphs.bytes[ch], 4);
    at += glyphs.length[ch];
  }
  *at++ = '\n';
  return at;
}

// The last row that the end of the run shows: the cursor's, or a later one with text.
int last_row_shown(const Frame& frame) {
  const int last = frame.wrap_pending ? kWindowRows : frame.row;
  for (int row = kRows; row > last; --row) {
    const Cell* cells = &frame.at(row, 1);
    for (int column = 0; column < kColumns; ++column) {
      if (!blank(cells[column])) return row;
    }
  }
  return last;
}

}  // namespace

void append_transcript_line(std::string& out, const Cell* row) {
  // Room for the longest, three bytes a glyph, and the last copy's fourth byte.
  const std::size_t start = out.size();
  out.resize(start + std::size_t{kColumns} * 3 + 1);
  const char* end = put_transcript_line(out.data() + start, row);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string transcript_line(const Cell* row) {
  std::string line;
  append_transcript_line(line, row);
  return line;
}

std::size_t put_transcript_rows(const Frame& frame, char* out) {
  char* at = out;
  for (int row = 1, last = last_row_shown(frame); row <= last; ++row) {
    at = put_transcript_line(at, &frame.at(row, 1));
  }
  return static_cast<std::size_t>(at - out);
}

std::string transcript_rows(const Frame& frame) {
  std::string out(kTranscriptRowsRoom, '\0');
  out.resize(put_transcript_rows(frame, out.data()));
  return out;
}

void TranscriptView::row_scrolled_off(const Cell* row) {
  if (finished_) return;
  line_.clear();
  append_transcript_line(line_, row);
  output_(line_);
}

void TranscriptView::finish(const Frame& frame) {
  if (finished_) return;
  finished_ = true;
  output_(transcript_rows(frame));
  flush_();
}

}  // namespace bw
