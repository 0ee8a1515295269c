#pragma once
#include <functional>

#include "base/failure.h"

namespace bw::testing {

// The error number that `operation` fails with, or 0 when it succeeds.
inline int failure_number(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure.number;
  }
  return 0;
}

}  // namespace bw::testing
