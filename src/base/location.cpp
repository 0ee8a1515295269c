#include "base/location.h"

#include <cstdlib>
#include <cstring>

namespace bw {

namespace {

struct Range {
  const char* file;
  int base;
};

// Filled before main by the files' declarations; read only at a fatal error, which may come
// when no memory is left, so it takes none.
constexpr int kMostFiles = 64;
Range g_ranges[kMostFiles];
int g_range_count = 0;

}  // namespace

LocationRange::LocationRange(const char* file, int base) {
  if (g_range_count == kMostFiles) std::abort();  // a build with more files than room here
  g_ranges[g_range_count++] = {file, base};
}

int LocationRange::base_of(const char* file) {
  for (int i = 0; i < g_range_count; ++i) {
    if (g_ranges[i].file == file || std::strcmp(g_ranges[i].file, file) == 0) {
      return g_ranges[i].base;
    }
  }
  return 0;
}

int Location::value() const { return file ? LocationRange::base_of(file) + line : line; }

}  // namespace bw
