#pragma once
// <regex> for the tests. GCC 12 with -fsanitize=address warns -Wmaybe-uninitialized inside
// libstdc++'s regex automaton for every pattern compiled (a false positive of the instrumented
// code); silenced for that header's code alone, so the tests' own code keeps the warning.
#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
