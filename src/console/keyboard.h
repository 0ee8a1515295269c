#pragma once
#include <string>

namespace bw {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // False when there is no keyboard at all (no terminal): nobody can answer a wait then.
  virtual bool present() = 0;
  // The oldest waiting key without waiting: "" when none, one byte, or 00h and a PC scan code.
  virtual std::string poll() = 0;
  // Sleeps a little, or until a key arrives, so that a caller polling in a loop does not spin.
  virtual void idle() = 0;
};

// Without a terminal nobody can press a key, and nothing waits for one.
class NoKeyboard final : public Keyboard {
 public:
  bool present() override { return false; }
  std::string poll() override { return {}; }
  void idle() override {}
};

}  // namespace bw
