#pragma once
#include <string>

namespace bw::platform {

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

}  // namespace bw::platform
