#pragma once
// The console's video memory shown on a terminal, and the one place that decides when a change
// of the model is drawn.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/terminal_view.h"
#include "platform/video.h"

namespace bw::platform {

// The first change is drawn at once, later ones at most once per drawing interval, and always
// before a key wait and at the end, so that thousands of console writes cost a lock each.
//
// With a drawing thread, the late draws are that thread's: the screen then never stays behind
// while the program works without writing to the console (a slow printer, a long report to a
// file). Without one, a change is drawn by the program's own thread once the interval has
// passed since the last draw.
class TerminalVideo : public Video {
 public:
  static constexpr std::int64_t kDrawInterval = 30;  // milliseconds
  enum class Drawing { own_thread, program_thread };

  TerminalVideo(const TerminalLayout& layout, CursorPosition start, TerminalOutput& output,
                Drawing drawing);
  ~TerminalVideo() override;
  TerminalVideo(const TerminalVideo&) = delete;
  TerminalVideo& operator=(const TerminalVideo&) = delete;

  CursorPosition start_cursor() override { return view_.start_cursor(); }
  void change(const Frame& frame, ModelChange change) override;
  // Both come while a change runs, with the lock held.
  void row_scrolled_off(const Cell*) override { view_.row_scrolled_off(); }
  void beep() override { view_.beep(); }
  void flush(const Frame& frame) override;
  void finish(const Frame& frame) override;

 private:
  void draw(const Frame& frame);  // with the lock held
  void draw_late();
  void stop_late_draws();

  TerminalView view_;
  Drawing drawing_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread drawer_;
  const Frame* latest_ = nullptr;  // the model's own frame, read only under the lock
  bool drawn_ = false;
  std::int64_t last_draw_ = 0;
  bool late_draw_due_ = false;
  bool stopping_ = false;
};

}  // namespace bw::platform
