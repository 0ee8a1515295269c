#pragma once
// Where an output that is written in blocks goes: a file through the host, or memory in a test.
#include <string_view>

#include "base/location.h"

namespace bw {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes every byte of `bytes`, or raises the failure of the write (its error number, at
  // `where`), as a report file's write does.
  virtual void write(std::string_view bytes, Location where) = 0;
};

}  // namespace bw
