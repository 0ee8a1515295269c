#include "summariser/block_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace bw {
namespace {

// Free-store memory whose take can be made to fail, and that counts what is out.
class FailingMemory final : public platform::Memory {
 public:
  bool fail = false;
  int out = 0;

  void* take(std::size_t bytes, bool) override {
    if (fail) throw std::bad_alloc();
    ++out;
    return ::operator new(bytes);
  }
  void give_back(void* block, std::size_t, bool) noexcept override {
    --out;
    ::operator delete(block);
  }
};

// A first block of four elements, then blocks of 2^18 (2 MiB).
using Words = Blocks<std::uint64_t, 2, 18>;
constexpr std::size_t kPastTwoBlocks = 4 + 2 * (std::size_t{1} << 18) + 3;

// Growing never moves an element: the first block's, the second's and the third's stay where
// they were and keep their values.
TEST(BlockStore, ElementsNeverMove) {
  Words words(platform::free_store_memory());
  std::vector<const std::uint64_t*> places;
  for (std::uint64_t i = 0; i < kPastTwoBlocks; ++i) {
    words.push_back(i * 3);
    if (i == 0 || i == 3 || i == 4 || i == 4 + (1u << 18)) places.push_back(&words[i]);
  }
  ASSERT_EQ(words.size(), kPastTwoBlocks);
  EXPECT_EQ(places[0], &words[0]);
  EXPECT_EQ(places[1], &words[3]);
  EXPECT_EQ(places[2], &words[4]);
  EXPECT_EQ(places[3], &words[4 + (1u << 18)]);
  for (std::size_t i = 0; i < kPastTwoBlocks; ++i) ASSERT_EQ(words[i], i * 3) << i;
}

// A block that cannot be had changes nothing: the array keeps its elements and grows once
// memory comes back; every block goes back at the clear.
TEST(BlockStore, AFailingBlockChangesNothing) {
  FailingMemory memory;
  Words words(memory);
  memory.fail = true;
  EXPECT_THROW(words.push_back(1), std::bad_alloc);
  EXPECT_EQ(words.size(), 0u);
  memory.fail = false;
  for (std::uint64_t i = 0; i < 4; ++i) words.push_back(i);
  memory.fail = true;
  EXPECT_THROW(words.push_back(4), std::bad_alloc);
  ASSERT_EQ(words.size(), 4u);
  memory.fail = false;
  words.push_back(4);
  for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(words[i], i);
  EXPECT_EQ(memory.out, 2);
  words.clear();
  EXPECT_EQ(memory.out, 0);
  EXPECT_EQ(words.size(), 0u);
}

// A chunk takes texts up to its last byte; the next byte starts the next chunk.
TEST(BlockStore, AChunkFillsToItsLastByte) {
  FailingMemory memory;
  TextStore texts(memory);
  const std::string longest(TextPlace::kMaxLength, 'L');
  std::vector<TextPlace> places;
  std::size_t used = 0;
  while (TextPlace::kChunkSize - used >= longest.size()) {
    places.push_back(texts.store({longest}, Location(1)));
    used += longest.size();
  }
  const std::string rest(TextPlace::kChunkSize - used, 'r');
  const TextPlace last_of_first = texts.store({rest.substr(1), "!"}, Location(2));
  const TextPlace next = texts.store({"n"}, Location(3));
  EXPECT_EQ(last_of_first.chunk(), 0u);
  EXPECT_EQ(last_of_first.offset() + last_of_first.length(), TextPlace::kChunkSize);
  EXPECT_EQ(next.chunk(), 1u);
  EXPECT_EQ(next.offset(), 0u);
  for (const TextPlace place : places) ASSERT_EQ(texts.view(place), longest);
  EXPECT_EQ(texts.view(last_of_first), rest.substr(1) + "!");
  EXPECT_EQ(texts.view(next), "n");
  EXPECT_EQ(texts.bytes(), TextPlace::kChunkSize + 1);
  EXPECT_EQ(memory.out, 2);  // the first chunk alone, then two at once
  texts.clear();
  EXPECT_EQ(memory.out, 0);
  EXPECT_EQ(texts.bytes(), 0u);
}

// A tag rides in the place and leaves the text it finds alone, in any chunk.
TEST(BlockStore, ATagLeavesTheTextAlone) {
  TextStore texts(platform::free_store_memory());
  const std::string piece(1000, 'p');
  for (unsigned n = 0; n < 3000; ++n) {
    const std::string number = std::to_string(n);
    TextPlace place = texts.store({number, ":", piece}, Location(1));
    place.set_tag(n % 4);
    ASSERT_EQ(place.tag(), n % 4) << n;
    ASSERT_EQ(texts.view(place), number + ":" + piece) << n;
  }
  const TextPlace empty = texts.store({"", ""}, Location(1));
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_TRUE(texts.view(empty).empty());
}

}  // namespace
}  // namespace bw
