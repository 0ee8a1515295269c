#pragma once
// Bytes read as words, the same on a processor of either byte order.
#include <bit>
#include <cstdint>
#include <cstring>

namespace bw {

// Eight bytes from `at` as one number, the first byte lowest.
inline std::uint64_t first_byte_lowest(const void* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace bw
