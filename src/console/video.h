#pragma once
// Video memory: the console model (console.h) decides every cell; a view only shows it.
#include "console/frame.h"

namespace bw {

// One change of the model, handed to the view to run: a reference to the caller's callable,
// so that a change costs no allocation.
class ModelChange {
 public:
  // Implicit, so that a change is passed as the lambda itself.
  template <typename Change>
  ModelChange(Change& change)
      : object_(&change), run_([](void* object) { (*static_cast<Change*>(object))(); }) {}
  void operator()() const { run_(object_); }

 private:
  void* object_;
  void (*run_)(void*);
};

class Video {
 public:
  virtual ~Video() = default;
  // Where the host left the cursor when the program started.
  virtual CursorPosition start_cursor() = 0;
  // Runs `change`, which changes `frame`, the model's own; while it runs the model may call
  // row_scrolled_off() and beep(). A view that draws from a thread of its own runs it under
  // the lock that its drawing takes. The view draws the change now or later: it decides when.
  virtual void change(const Frame& frame, ModelChange change) = 0;
  // Row 1 of the window is about to scroll away; `row` holds its 80 cells.
  virtual void row_scrolled_off(const Cell* row) = 0;
  virtual void beep() = 0;
  // Draw now: before a key wait.
  virtual void flush(const Frame& frame) = 0;
  // The run is over: last draw, and the host's own display state put back.
  virtual void finish(const Frame& frame) = 0;
};

}  // namespace bw
