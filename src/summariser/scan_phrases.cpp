#include "summariser/scan_phrases.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(BWLOGSUM_PORTABLE)
#include <emmintrin.h>
#endif

#include "base/bytes.h"
#include "base/location.h"

namespace bw {

BW_LOCATION_RANGE(13000);

namespace {

constexpr std::size_t kLongestLine = 255;

constexpr std::uint8_t pair_sum(unsigned char first, unsigned char second) {
  return static_cast<std::uint8_t>(2 * first + second);
}
constexpr std::uint8_t pair_sum(std::string_view phrase) {
  return pair_sum(static_cast<unsigned char>(phrase[0]), static_cast<unsigned char>(phrase[1]));
}

struct PhraseTables {
  // For every byte: bit k + 8j is set when phrase k has that byte at offset j (j = 0, 1, 2).
  std::uint32_t by_byte[256] = {};
  // For every sum of a place's first two bytes (twice the first plus the second, within a
  // byte): the phrases whose own first two bytes give it.
  std::uint8_t by_pair_sum[256] = {};
  // Each phrase's bytes as two words of eight, first byte lowest, and which bytes count: every
  // phrase takes at most sixteen.
  std::uint64_t head[kPhrases] = {}, tail[kPhrases] = {};
  std::uint64_t head_mask[kPhrases] = {}, tail_mask[kPhrases] = {};
  std::uint8_t size[kPhrases] = {};

  constexpr PhraseTables() {
    for (int k = 0; k < kPhrases; ++k) {
      const std::string_view phrase = kPhraseText[k];
      for (int j = 0; j < 3; ++j)
        by_byte[static_cast<unsigned char>(phrase[static_cast<std::size_t>(j)])] |= 1u
                                                                                    << (k + 8 * j);
      by_pair_sum[pair_sum(phrase)] |= static_cast<std::uint8_t>(1u << k);
      for (std::size_t j = 0; j < phrase.size(); ++j) {
        const std::uint64_t byte = static_cast<unsigned char>(phrase[j]);
        std::uint64_t& word = j < 8 ? head[k] : tail[k];
        std::uint64_t& mask = j < 8 ? head_mask[k] : tail_mask[k];
        word |= byte << (8 * (j % 8));
        mask |= std::uint64_t{0xFF} << (8 * (j % 8));
      }
      size[k] = static_cast<std::uint8_t>(phrase.size());
    }
  }
};
constexpr PhraseTables kTables;

constexpr bool fits_sixteen_bytes() {
  for (const std::string_view phrase : kPhraseText) {
    if (phrase.size() < 3 || phrase.size() > 16) return false;
  }
  return true;
}
static_assert(fits_sixteen_bytes());

// Which phrases have `byte` at which of their first three offsets.
[[maybe_unused]] std::uint32_t phrases_with(unsigned char byte) { return kTables.by_byte[byte]; }

#if defined(__SSE2__) && !defined(BWLOGSUM_PORTABLE)
// The places from `i` to `i` + 15 whose first two bytes give the pair sum of some phrase;
// other pairs of bytes seldom do. Reads seventeen bytes.
unsigned pair_places(const unsigned char* bytes, std::size_t i) {
  const auto is = [](__m128i v, std::string_view phrase) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(pair_sum(phrase))));
  };
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
  const __m128i sum = _mm_add_epi8(_mm_add_epi8(first, first), second);
  const __m128i a = _mm_or_si128(is(sum, kPhraseText[0]), is(sum, kPhraseText[1]));
  const __m128i b = _mm_or_si128(is(sum, kPhraseText[2]), is(sum, kPhraseText[3]));
  const __m128i c = _mm_or_si128(is(sum, kPhraseText[4]), is(sum, kPhraseText[5]));
  const __m128i d = _mm_or_si128(is(sum, kPhraseText[6]), is(sum, kPhraseText[7]));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))));
}
#endif

}  // namespace

PhrasePositions::PhrasePositions(std::string_view line) {
  const std::size_t n = line.size() < kLongestLine ? line.size() : kLongestLine;
  unsigned char copy[kLongestLine + kReadAhead] = {};
  if (n != 0) std::memcpy(copy, line.data(), n);
  search(copy, n);
}

PhrasePositions::PhrasePositions(std::string_view line, ReadAhead) {
  search(reinterpret_cast<const unsigned char*>(line.data()),
         line.size() < kLongestLine ? line.size() : kLongestLine);
}

// Most places in a line begin none of the phrases: a cheap test rules nearly all of them out,
// sixteen places at a time where the machine has vectors, four otherwise; the few places left
// are looked at one by one.
void PhrasePositions::search(const unsigned char* bytes, std::size_t n) {
  if (n < 3) return;
  // A phrase takes at least three bytes, so the places run up to n - 3.
  const std::size_t last = n - 3;
#if defined(__SSE2__) && !defined(BWLOGSUM_PORTABLE)
  // Sixty-four places at once: the usual line is done in one round whose work does not
  // depend on its length, so the processor's guesses about the round hold. A round reads up
  // to 64 bytes past its first place, within the read-ahead.
  for (std::size_t base = 0; base <= last; base += 64) {
    std::uint64_t places = 0;
    for (std::size_t block = 0; block < 4; ++block)
      places |= std::uint64_t{pair_places(bytes, base + 16 * block)} << (16 * block);
    if (last - base < 63) places &= (std::uint64_t{2} << (last - base)) - 1;
    for (; places != 0; places &= places - 1) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(places));
      confirm(bytes, n, i, kTables.by_pair_sum[pair_sum(bytes[i], bytes[i + 1])] & missing_);
    }
    if (missing_ == 0) return;
  }
#else
  std::uint32_t first = phrases_with(bytes[0]), second = phrases_with(bytes[1]);
  std::size_t i = 0;
  const auto candidates_at = [&](std::size_t j) {
    return phrases_with(bytes[j]) & phrases_with(bytes[j + 1]) >> 8 &
           phrases_with(bytes[j + 2]) >> 16 & missing_;
  };
  for (; i + 6 <= n; i += 4) {
    const std::uint32_t b2 = phrases_with(bytes[i + 2]), b3 = phrases_with(bytes[i + 3]);
    const std::uint32_t b4 = phrases_with(bytes[i + 4]), b5 = phrases_with(bytes[i + 5]);
    const unsigned any = (first & second >> 8 & b2 >> 16) | (second & b2 >> 8 & b3 >> 16) |
                         (b2 & b3 >> 8 & b4 >> 16) | (b3 & b4 >> 8 & b5 >> 16);
    if ((any & missing_) != 0) {
      for (std::size_t j = i; j < i + 4; ++j) confirm(bytes, n, j, candidates_at(j));
    }
    first = b4;
    second = b5;
  }
  for (; i <= last; ++i) confirm(bytes, n, i, candidates_at(i));
#endif
}

// The candidates are phrases that may begin at place i; each one found whole within the line
// is recorded. Sixteen bytes from i are read at once, which the read-ahead allows.
inline void PhrasePositions::confirm(const unsigned char* bytes, std::size_t n, std::size_t i,
                                     unsigned candidates) {
  if (candidates == 0) return;
  const std::uint64_t head = first_byte_lowest(bytes + i);
  const std::uint64_t tail = first_byte_lowest(bytes + i + 8);
  do {
    const int k = std::countr_zero(candidates);
    candidates &= candidates - 1;
    if (((head ^ kTables.head[k]) & kTables.head_mask[k]) == 0 &&
        ((tail ^ kTables.tail[k]) & kTables.tail_mask[k]) == 0 && i + kTables.size[k] <= n) {
      at_[k] = static_cast<std::uint8_t>(i + 1);
      missing_ &= ~(1u << k);
    }
  } while (candidates != 0);
}

}  // namespace bw
