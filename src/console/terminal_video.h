#pragma once
// The console's video memory shown on a terminal, and the one place that decides when a change
// of the model is drawn, and when the terminal is given back and taken again.
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "console/terminal_view.h"
#include "console/video.h"

namespace bw {

// What the platform does around the drawing thread: it starts the thread, as the platform wants
// its threads, and lets it sleep until a change or the terminal wakes it.
class DrawingThread {
 public:
  virtual ~DrawingThread() = default;
  // Runs `draw` on a thread of its own; throws when no thread can be had (limits, memory).
  virtual std::thread start(std::function<void()> draw) = 0;
  // Waits until woken or until `timeout_ms` passed (-1: until woken). What the terminal asks
  // for (terminal_event) wakes it too.
  virtual void wait(int timeout_ms) = 0;
  virtual void wake() = 0;
};

// The first change is drawn at once, later ones at most once per drawing interval, and always
// before a key wait and at the end, so that thousands of console writes cost a lock each.
//
// The late draws are the drawing thread's, which `thread` starts at the first change: the screen
// then never stays behind while the program works without writing to the console (a slow
// printer, a long report to a file). Where no thread can be had, a change is drawn by the
// program's own thread once the interval has passed since the last draw.
//
// Job control and resizing are acted on at each draw, under the same lock, so that no draw is
// ever mixed with another or made while the terminal is given back: the drawing thread wakes
// for them at once; the program's thread, without one, meets them at its next draw, and draws
// on every turn of a key wait.
class TerminalVideo : public Video {
 public:
  static constexpr std::int64_t kDrawInterval = 30;  // milliseconds

  TerminalVideo(const TerminalLayout& layout, CursorPosition start, TerminalOutput& output,
                DrawingThread& thread);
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
  // With the lock held.
  void draw(const Frame& frame);
  void attend(const Frame& frame);
  void take_again(const Frame& frame);

  void start_late_draws();
  void draw_late();
  void stop_late_draws();

  TerminalView view_;
  TerminalOutput& output_;
  DrawingThread& thread_;
  bool own_thread_ = true;  // until none can be had
  std::mutex mutex_;
  std::thread drawer_;
  const Frame* latest_ = nullptr;  // the model's own frame, read only under the lock
  bool drawn_ = false;
  std::int64_t last_draw_ = 0;
  bool late_draw_due_ = false;
  bool drawer_idle_ = false;  // waits for nothing but a change
  bool stopping_ = false;
};

}  // namespace bw
