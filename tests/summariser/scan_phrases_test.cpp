#include "summariser/scan_phrases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace bw {
namespace {

std::size_t first_column(std::string_view line, std::string_view phrase) {
  const std::size_t at = line.find(phrase);
  return at == std::string_view::npos ? 0 : at + 1;
}

void expect_positions(const std::string& line) {
  const PhrasePositions positions(line);
  for (int k = 0; k < kPhrases; ++k) {
    ASSERT_EQ(positions[static_cast<Phrase>(k)], first_column(line, kPhraseText[k]))
        << kPhraseText[k] << " in [" << line << "]";
  }
}

// Every phrase, and each phrase cut short, at every column of lines of every length: the
// places tested a block at a time and the last few places of a line alike.
TEST(PhrasePositions, EveryPhraseAtEveryColumn) {
  for (const std::string_view phrase : kPhraseText) {
    for (std::size_t cut = 0; cut <= 1; ++cut) {
      const std::string piece(phrase.substr(0, phrase.size() - cut));
      for (std::size_t column = 1; column + piece.size() - 1 <= 255; ++column) {
        for (std::size_t tail : {0, 1, 2, 15, 16, 17}) {
          std::string line(column - 1, '.');
          line += piece;
          line.append(tail, 'x');
          if (line.size() > 255) continue;
          expect_positions(line);
        }
      }
    }
  }
}

// Lines made of the phrases' own pieces, so that beginnings that fail, repeats and overlaps
// abound: the first occurrence is found, whatever stands before it.
TEST(PhrasePositions, LinesOfPhrasePieces) {
  const std::string_view pieces[] = {"on",
                                     "on-line",
                                     "on-line at",
                                     "Na",
                                     "Name not in",
                                     "Name not in user",
                                     "Up",
                                     "Uplo",
                                     "Upload",
                                     "Do",
                                     "Down",
                                     "Download",
                                     "po",
                                     "post",
                                     "posted",
                                     "de",
                                     "dele",
                                     "deleted",
                                     "D",
                                     "DO",
                                     "DOS",
                                     "Us",
                                     "User",
                                     "User off-line",
                                     " ",
                                     "\\",
                                     "#",
                                     ":",
                                     "> Jun 14 09:12:00 Nd1  ",
                                     "\xFE",
                                     std::string_view("\0", 1),
                                     "oN",
                                     "DOs",
                                     "UPload"};
  std::uint64_t state = 42;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    const std::size_t count = next() % 30;
    for (std::size_t i = 0; i < count; ++i) line += pieces[next() % std::size(pieces)];
    if (line.size() > 255) line.resize(255);
    expect_positions(line);
    if (HasFatalFailure()) return;
  }
}

TEST(PhrasePositions, OnlyTheFirst255BytesAreLookedAt) {
  const std::string line = std::string(250, '.') + "Upload DOS";
  const PhrasePositions positions(line);
  EXPECT_EQ(positions[kUpload], 0u);
  EXPECT_EQ(positions[kProgram], 0u);
  EXPECT_EQ(PhrasePositions(line.substr(0, 255))[kUpload], 0u);
  EXPECT_EQ(PhrasePositions(std::string(249, '.') + "Upload")[kUpload], 250u);
}

}  // namespace
}  // namespace bw
