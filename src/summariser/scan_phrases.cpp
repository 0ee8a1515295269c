#include "summariser/scan_phrases.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(BWLOGSUM_PORTABLE)
#include <emmintrin.h>
#endif

#include "base/location.h"

namespace bw {

BW_LOCATION_RANGE(13000);

namespace {

// For every byte: bit k + 8j is set when phrase k has that byte at offset j (j = 0, 1, 2).
struct PhraseBytes {
  std::uint32_t by_byte[256] = {};
  constexpr PhraseBytes() {
    for (int k = 0; k < kPhrases; ++k) {
      for (int j = 0; j < 3; ++j)
        by_byte[static_cast<unsigned char>(kPhraseText[k][j])] |= 1u << (k + 8 * j);
    }
  }
};
constexpr PhraseBytes kPhraseBytes;

// Which phrases have `byte` at which of their first three offsets.
std::uint32_t phrases_with(unsigned char byte) { return kPhraseBytes.by_byte[byte]; }

constexpr std::size_t kLongestLine = 255;

constexpr std::uint8_t pair_sum(std::string_view phrase) {
  return static_cast<std::uint8_t>(2 * static_cast<unsigned char>(phrase[0]) +
                                   static_cast<unsigned char>(phrase[1]));
}
constexpr std::uint8_t kPairSum[kPhrases] = {pair_sum(kPhraseText[0]), pair_sum(kPhraseText[1]),
                                             pair_sum(kPhraseText[2]), pair_sum(kPhraseText[3]),
                                             pair_sum(kPhraseText[4]), pair_sum(kPhraseText[5]),
                                             pair_sum(kPhraseText[6]), pair_sum(kPhraseText[7])};

}  // namespace

// Most places in a line begin none of the phrases: a sum of the first two bytes rules nearly
// all of them out, sixteen places at a time where the machine has vectors, four otherwise; the
// few places left are looked at one by one.
PhrasePositions::PhrasePositions(std::string_view line) {
  const std::size_t n = line.size() < kLongestLine ? line.size() : kLongestLine;
  if (n < 3) return;
#if defined(__SSE2__) && !defined(BWLOGSUM_PORTABLE)
  // Sixteen places take seventeen bytes. A short line is copied with zeros after it, which no
  // phrase holds; a longer one is read where it stands, its last block ending at its last byte.
  alignas(16) unsigned char copy[32] = {};
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line.data());
  if (n < 17) {
    std::memcpy(copy, bytes, n);
    bytes = copy;
  }
  // A sum of each place's first two bytes (twice the first plus the second, within a byte)
  // that the first two bytes of every phrase give; other pairs of bytes seldom do.
  const auto is = [](__m128i v, std::uint8_t sum) {
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(sum)));
  };
  const auto starts_at = [&](std::size_t i) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
    const __m128i sum = _mm_add_epi8(_mm_add_epi8(first, first), second);
    __m128i starts = is(sum, kPairSum[0]);
    for (int k = 1; k < kPhrases; ++k) starts = _mm_or_si128(starts, is(sum, kPairSum[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(starts));
  };
  // A phrase takes at least three bytes, so the places run up to n - 3.
  const std::size_t last = n - 3;
  std::size_t i = 0;
  for (; i + 17 <= n; i += 16) {
    for (unsigned places = starts_at(i); places != 0; places &= places - 1) {
      look_at(bytes, n, i + static_cast<std::size_t>(std::countr_zero(places)));
    }
    if (missing_ == 0) return;
  }
  if (i > last) return;
  // The places i to last in one more block: one that ends at the line's end when the line is
  // read where it stands, the copy's own block otherwise.
  const std::size_t from = bytes == copy ? i : n - 17;
  unsigned places = starts_at(from) >> (i - from);
  places &= (1u << (last - i + 1)) - 1;
  for (; places != 0; places &= places - 1) {
    look_at(bytes, n, i + static_cast<std::size_t>(std::countr_zero(places)));
  }
#else
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  std::uint32_t first = phrases_with(bytes[0]), second = phrases_with(bytes[1]);
  std::size_t i = 0;
  for (; i + 6 <= n; i += 4) {
    const std::uint32_t b2 = phrases_with(bytes[i + 2]), b3 = phrases_with(bytes[i + 3]);
    const std::uint32_t b4 = phrases_with(bytes[i + 4]), b5 = phrases_with(bytes[i + 5]);
    const unsigned any = (first & second >> 8 & b2 >> 16) | (second & b2 >> 8 & b3 >> 16) |
                         (b2 & b3 >> 8 & b4 >> 16) | (b3 & b4 >> 8 & b5 >> 16);
    if ((any & missing_) != 0) {
      for (std::size_t j = i; j < i + 4; ++j) look_at(bytes, n, j);
    }
    first = b4;
    second = b5;
  }
  for (; i + 3 <= n; ++i) look_at(bytes, n, i);
#endif
}

namespace {

// The bytes at `at` are those of `phrase`, all of which lie within the line. Two loads that
// overlap in the middle cover a phrase of 4 to 16 bytes; the first three are known already.
template <std::size_t kSize>
bool same_bytes(const unsigned char* at, const char* phrase) {
  if constexpr (kSize <= 3) {
    return true;
  } else if constexpr (kSize < 8) {
    std::uint32_t a, b, c, d;
    std::memcpy(&a, at, 4);
    std::memcpy(&b, phrase, 4);
    std::memcpy(&c, at + kSize - 4, 4);
    std::memcpy(&d, phrase + kSize - 4, 4);
    return a == b && c == d;
  } else {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, at, 8);
    std::memcpy(&b, phrase, 8);
    std::memcpy(&c, at + kSize - 8, 8);
    std::memcpy(&d, phrase + kSize - 8, 8);
    return a == b && c == d;
  }
}

template <int kPhrase>
bool phrase_at(const unsigned char* bytes, std::size_t size, std::size_t i) {
  constexpr std::size_t kSize = kPhraseText[kPhrase].size();
  return i + kSize <= size && same_bytes<kSize>(bytes + i, kPhraseText[kPhrase].data());
}

}  // namespace

inline void PhrasePositions::look_at(const unsigned char* bytes, std::size_t size, std::size_t i) {
  if (i + 3 > size) return;
  unsigned candidates = phrases_with(bytes[i]) & phrases_with(bytes[i + 1]) >> 8 &
                        phrases_with(bytes[i + 2]) >> 16 & missing_;
  while (candidates != 0) {
    const int k = std::countr_zero(candidates);
    candidates &= candidates - 1;
    bool found = false;
    switch (k) {
      case kLogon: found = phrase_at<kLogon>(bytes, size, i); break;
      case kNewUser: found = phrase_at<kNewUser>(bytes, size, i); break;
      case kUpload: found = phrase_at<kUpload>(bytes, size, i); break;
      case kDownload: found = phrase_at<kDownload>(bytes, size, i); break;
      case kPosted: found = phrase_at<kPosted>(bytes, size, i); break;
      case kDeleted: found = phrase_at<kDeleted>(bytes, size, i); break;
      case kProgram: found = phrase_at<kProgram>(bytes, size, i); break;
      case kLogoff: found = phrase_at<kLogoff>(bytes, size, i); break;
    }
    if (found) {
      at_[k] = static_cast<std::uint8_t>(i + 1);
      missing_ &= ~(1u << k);
    }
  }
}

}  // namespace bw
