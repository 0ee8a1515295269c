#include "summariser/scan_phrases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bw {
namespace {

std::size_t first_column(std::string_view line, std::string_view phrase) {
  const std::size_t at = line.find(phrase);
  return at == std::string_view::npos ? 0 : at + 1;
}

// What may stand after a line that the search reads ahead into: the rest of a phrase (which
// would complete one cut at the line's end), then the phrase again and again.
std::vector<std::string> read_ahead_fillers() {
  std::vector<std::string> fillers;
  for (const std::string_view phrase : kPhraseText) {
    for (const std::size_t cut : {std::size_t{1}, std::size_t{2}, phrase.size() - 1}) {
      std::string filler(phrase.substr(cut));
      while (filler.size() < PhrasePositions::kReadAhead) filler += phrase;
      filler.resize(PhrasePositions::kReadAhead);
      fillers.push_back(filler);
    }
  }
  return fillers;
}

void expect_positions(const std::string& line) {
  static const std::vector<std::string> fillers = read_ahead_fillers();
  const auto expect = [&](const PhrasePositions& positions, const std::string& after) {
    for (int k = 0; k < kPhrases; ++k) {
      EXPECT_EQ(positions[static_cast<Phrase>(k)], first_column(line, kPhraseText[k]))
          << kPhraseText[k] << " in [" << line << "] followed by [" << after << "]";
    }
  };
  expect(PhrasePositions(line), "");
  for (const std::string& after : fillers) {
    // Exactly the read-ahead behind the line, so that a read beyond it leaves the string.
    const std::string padded = line + after;
    expect(PhrasePositions(std::string_view(padded).substr(0, line.size()),
                           PhrasePositions::ReadAhead{}),
           after);
  }
}

// Every phrase, and each phrase cut short, at every column of lines of every length: the
// places tested a block at a time and the last few places of a line alike.
TEST(PhrasePositions, EveryPhraseAtEveryColumn) {
  for (const std::string_view phrase : kPhraseText) {
    for (std::size_t cut = 0; cut <= 1; ++cut) {
      const std::string piece(phrase.substr(0, phrase.size() - cut));
      for (std::size_t column = 1; column + piece.size() - 1 <= 255; ++column) {
        for (const std::size_t tail : {0u, 1u, 2u, 15u, 16u, 17u}) {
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
