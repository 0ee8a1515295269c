/*
 * Shows the model's frame on a terminal, with one mutex around both changes and draws, so that no
 * draw meets a half-made change. The first change draws at once and may start the drawing thread;
 * later ones mark a draw as due for it, or draw themselves once the interval has passed. The
 * finish joins that thread before the view's last draw.
 */
#include "platform/terminal_video.h"

#include <chrono>
#include <system_error>

#include "platform/posix_io.h"

namespace bw::platform {

TerminalVideo::TerminalVideo(const TerminalLayout& layout, CursorPosition start,
                             TerminalOutput& output, Drawing drawing)
    : view_(layout, start, output), drawing_(drawing) {}

TerminalVideo::~TerminalVideo() { stop_late_draws(); }

void TerminalVideo::change(const Frame& frame, ModelChange change) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    change();
    latest_ = &frame;
    if (!drawn_) {
      draw(frame);  // the first screen at once
      if (drawing_ == Drawing::own_thread) {
        try {
          drawer_ = std::thread([this] { draw_late(); });
        } catch (const std::system_error&) {
          drawing_ = Drawing::program_thread;  // no thread to be had: draw in this one
        }
      }
    } else if (drawing_ == Drawing::own_thread) {
      wake = !late_draw_due_;
      late_draw_due_ = true;
    } else if (view_.output().now_ms() - last_draw_ >= kDrawInterval) {
      draw(frame);
    }
  }
  if (wake) wake_.notify_one();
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
  view_.draw(frame);
  drawn_ = true;
  late_draw_due_ = false;
  last_draw_ = view_.output().now_ms();
}

void TerminalVideo::draw_late() {
  block_signals_in_this_thread();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait(lock, [this] { return stopping_ || late_draw_due_; });
    // The wait lets go of the lock, so changes go on gathering: those made 5, 12 and 20 ms into it
    // share the one draw at 30. Stopping alone ends it early. A flush meanwhile clears the due
    // mark, and the draw below is skipped.
    if (wake_.wait_for(lock, std::chrono::milliseconds(kDrawInterval),
                       [this] { return stopping_; })) {
      break;
    }
    // A diff: nothing is sent when the terminal already shows the frame.
    if (late_draw_due_ && latest_ != nullptr) draw(*latest_);
  }
}

void TerminalVideo::stop_late_draws() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    latest_ = nullptr;
  }
  wake_.notify_one();
  // Joined without the lock, which the thread must take again to leave its wait.
  if (drawer_.joinable()) drawer_.join();
}

}  // namespace bw::platform
