#pragma once
// The console of a quiet run: the model is kept as on any other, and shown nowhere, neither
// drawn nor written as a transcript.
#include "console/video.h"

namespace bw {

class QuietView final : public Video {
 public:
  CursorPosition start_cursor() override { return {1, 1}; }
  void change(const Frame&, ModelChange change) override { change(); }
  void row_scrolled_off(const Cell*) override {}
  void beep() override {}
  void flush(const Frame&) override {}
  void finish(const Frame&) override {}
};

}  // namespace bw
