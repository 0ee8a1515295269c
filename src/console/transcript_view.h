#pragma once
// The console without a terminal (cron, a pipeline): a plain transcript of the rows that
// leave the window and, at the end, of the rows still on the screen. No colours, no cursor.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/video.h"

namespace bw {

// One row as a transcript line: the UTF-8 glyphs, trailing blanks removed, "\n".
std::string transcript_line(const Cell* row);
// The same, appended to `out`.
void append_transcript_line(std::string& out, const Cell* row);

// The rows the screen still holds at the end: up to the cursor's row or the last row with text.
std::string transcript_rows(const Frame& frame);

// The most bytes the rows of a screen come to: three a cell, a line end a row.
constexpr std::size_t kTranscriptRowsRoom = std::size_t{kRows} * (kColumns * 3 + 1);
// The same rows put at `out`, which has room for kTranscriptRowsRoom bytes, and their length.
// It allocates nothing, for a signal handler: once called outside one, so that its table of
// glyphs is made.
std::size_t put_transcript_rows(const Frame& frame, char* out);

class TranscriptView : public Video {
 public:
  using Output = std::function<void(std::string_view)>;
  // `flush` sends on what `output` holds back: before a key wait and after the last rows.
  explicit TranscriptView(
      Output output, std::function<void()> flush = [] {})
      : output_(std::move(output)), flush_(std::move(flush)) {}

  CursorPosition start_cursor() override { return {1, 1}; }
  void row_scrolled_off(const Cell* row) override;
  void change(const Frame&, ModelChange change) override { change(); }
  void flush(const Frame&) override { flush_(); }
  void beep() override {}
  void finish(const Frame& frame) override;

 private:
  Output output_;
  std::function<void()> flush_;
  bool finished_ = false;
  std::string line_;  // kept from row to row, so that a row costs no allocation
};

}  // namespace bw
