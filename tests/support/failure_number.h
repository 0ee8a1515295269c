#pragma once
#include <gtest/gtest.h>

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

// The failure that `operation` raises; when it raises none, the test fails and this is number 0.
inline Failure failure_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no failure was raised";
  return {};
}

}  // namespace bw::testing
