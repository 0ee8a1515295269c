#include "log_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace bench {
namespace {

// FNV-1a, 64 bits: a hash that this test computes itself, the same on every machine.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The same options give the same bytes wherever the log is made: the benchmarks compare
// figures of one log across machines and compilers. The sizes and hashes are those of the
// logs that bench/run has made here (GCC, x86-64) from the start.
TEST(LogGenerator, TheSameOptionsGiveTheSameBytesEverywhere) {
  const struct {
    LogOptions options;
    std::size_t size;
    std::uint64_t hash;
  } cases[] = {
      {{300, 2, 7}, 129943, 0x621740d51f2d6d68ull},
      {{2000, 0, 19910614}, 897122, 0x83cecebf2cb6cf5bull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.options.calls) + " calls, seed " +
                 std::to_string(c.options.seed));
    std::string log;
    int pieces = 0;
    write_log(c.options, [&](std::string_view bytes) {
      log += bytes;
      ++pieces;
    });
    EXPECT_EQ(log.size(), c.size);
    EXPECT_EQ(fnv1a(log), c.hash) << std::hex << fnv1a(log);
    EXPECT_TRUE(log.starts_with("\r\n---------- Board up, ")) << log.substr(0, 40);
    EXPECT_TRUE(log.ends_with("\r\n"));
    EXPECT_GE(pieces, 1);
  }
}

}  // namespace
}  // namespace bench
