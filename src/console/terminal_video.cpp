#include "console/terminal_video.h"

namespace bw {

TerminalVideo::TerminalVideo(const TerminalLayout& layout, CursorPosition start,
                             TerminalOutput& output, DrawingThread& thread)
    : view_(layout, start, output), output_(output), thread_(thread) {}

TerminalVideo::~TerminalVideo() { stop_late_draws(); }

void TerminalVideo::change(const Frame& frame, ModelChange change) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    change();
    latest_ = &frame;
    if (!drawn_) {
      draw(frame);  // the first screen at once
      start_late_draws();
    } else if (own_thread_) {
      wake = drawer_idle_ && !late_draw_due_;
      late_draw_due_ = true;
    } else if (output_.now_ms() - last_draw_ >= kDrawInterval) {
      draw(frame);
    }
  }
  if (wake) thread_.wake();
}

void TerminalVideo::flush(const Frame& frame) {
  std::lock_guard lock(mutex_);
  draw(frame);
}

void TerminalVideo::finish(const Frame& frame) {
  stop_late_draws();
  std::lock_guard lock(mutex_);
  view_.finish(frame);
}

void TerminalVideo::draw(const Frame& frame) {
  attend(frame);
  view_.draw(frame);
  drawn_ = true;
  late_draw_due_ = false;
  last_draw_ = output_.now_ms();
}

void TerminalVideo::attend(const Frame& frame) {
  const unsigned events = output_.take_events();
  if (events == 0) return;
  if (events & terminal_event::stop) {
    // Given back as it was found before the job stops; a continue that came with the stop is
    // answered by taking it again.
    if (!view_.given_back()) {
      view_.give_back(frame);
      output_.release_modes();
    }
    output_.stop_job();
    take_again(frame);
  } else if (events & terminal_event::continued) {
    // Whatever the terminal showed while the job was stopped, it shows the model again.
    take_again(frame);
  } else if ((events & terminal_event::resized) && !view_.given_back()) {
    int rows = 0, columns = 0;
    if (!output_.size(rows, columns)) return;
    // What the terminal made of the old screen at its new size is no frame of ours: erased.
    view_.take_again(view_.layout().resized(rows, columns), true);
  }
}

void TerminalVideo::take_again(const Frame& frame) {
  if (!output_.in_foreground()) {
    if (!view_.given_back()) {
      view_.give_back(frame);
      output_.release_modes();
    }
    output_.stop_in_background();
    if (!output_.in_foreground()) return;  // taken at a later continue
  }
  const TerminalLayout& before = view_.layout();
  TerminalLayout layout = before;
  int rows = 0, columns = 0;
  if (output_.size(rows, columns)) layout = before.resized(rows, columns);
  const bool erase = layout.rows != before.rows || layout.columns != before.columns;
  output_.take_modes();
  view_.take_again(layout, erase);
}

void TerminalVideo::start_late_draws() {
  try {
    drawer_ = thread_.start([this] { draw_late(); });
  } catch (...) {
    own_thread_ = false;  // no thread to be had (limits, memory): this one draws
  }
}

void TerminalVideo::draw_late() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Idle until a change or the terminal wakes it; a due draw first waits out the interval, so
    // that the changes within it are drawn as one. Only an idle thread is woken for a change,
    // so a due draw is not cut short by one.
    const bool due = late_draw_due_;
    drawer_idle_ = !due;
    lock.unlock();
    thread_.wait(due ? static_cast<int>(kDrawInterval) : -1);
    lock.lock();
    drawer_idle_ = false;
    if (stopping_ || latest_ == nullptr) continue;
    // Woken from idle by a change: its interval starts now.
    if (!due && late_draw_due_) continue;
    try {
      // A diff: nothing is sent when the terminal already shows the frame.
      if (late_draw_due_) {
        draw(*latest_);
      } else {
        attend(*latest_);  // the terminal woke it: a stop, a continue, a resize
        view_.draw(*latest_);
      }
    } catch (...) {
      // No memory for it: the view draws the whole screen at its next draw.
    }
  }
}

void TerminalVideo::stop_late_draws() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    latest_ = nullptr;
  }
  if (drawer_.joinable()) {
    thread_.wake();
    drawer_.join();
  }
}

}  // namespace bw
