#include "summariser/call_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bw {
namespace {

std::vector<std::string> items_of(const CallTable& calls, std::size_t call, ItemList list) {
  std::vector<std::string> items;
  calls.for_each_item(call, list, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

// A text of its own for each number, of lengths 1 to 600.
std::string text_for(int n) {
  std::string text = std::to_string(n) + ":";
  text.resize(1 + n % 600, static_cast<char>('a' + n % 26));
  return text;
}

// Enough texts to fill several chunks of the store: each reads back whole, in whichever chunk
// and at whichever offset it landed, in every list and in the record's own texts.
TEST(CallTable, TextsReadBackAcrossTheStore) {
  CallTable calls;
  constexpr int kCalls = 2000;
  std::size_t bytes = 0;
  for (int call = 1; call <= kCalls; ++call) {
    const std::string name = text_for(call);
    calls.set_name_entry({" ", name});
    calls.set_call_line({"2400 ", text_for(call * 7), " for"});
    for (int i = 0; i < call % 5; ++i) {
      calls.add_item(static_cast<ItemList>(i % 4), {text_for(call + i), "|", "x"});
      bytes += text_for(call + i).size() + 2;
    }
    bytes += 1 + name.size() + 5 + text_for(call * 7).size() + 4;
    calls.next_call();
  }
  EXPECT_EQ(calls.current_index(), kCalls + 1u);
  EXPECT_EQ(calls.text_bytes(), bytes);
  EXPECT_GT(bytes, std::size_t{2} << 20);  // more than two chunks
  for (int call = 1; call <= kCalls; ++call) {
    const std::string name = text_for(call);
    ASSERT_EQ(calls.name_entry(call), " " + name) << call;
    ASSERT_EQ(calls.call_line(call), "2400 " + text_for(call * 7) + " for") << call;
    for (int list = 0; list < 4; ++list) {
      std::vector<std::string> expected;
      for (int i = list; i < call % 5; i += 4) expected.push_back(text_for(call + i) + "|x");
      ASSERT_EQ(items_of(calls, call, static_cast<ItemList>(list)), expected) << call;
      ASSERT_EQ(calls.has_items(call, static_cast<ItemList>(list)), !expected.empty()) << call;
    }
  }
  EXPECT_TRUE(calls.name_entry(kCalls + 1).empty());
}

// Pieces of every short length, joined in every order: each byte lands where it belongs.
TEST(CallTable, PiecesOfEveryLengthJoinWhole) {
  CallTable calls;
  const std::string bytes = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t first = 0; first <= 20; ++first) {
    for (std::size_t second = 0; second <= 20; ++second) {
      const std::string a = bytes.substr(0, first), b = bytes.substr(36 - second);
      calls.set_call_line({a, "", b, "#"});
      ASSERT_EQ(calls.call_line(1), a + b + "#") << first << " and " << second;
    }
  }
}

TEST(CallTable, ReplacingATextAndEmptyTexts) {
  CallTable calls;
  calls.set_name_entry({" ", "Jane"});
  calls.set_name_entry({"*", "Jane"});
  calls.set_call_line({"", ""});
  calls.add_item(ItemList::programs, {"Shell to DOS"});
  EXPECT_EQ(calls.name_entry(1), "*Jane");
  EXPECT_TRUE(calls.call_line(1).empty());
  EXPECT_EQ(items_of(calls, 1, ItemList::programs), std::vector<std::string>{"Shell to DOS"});
  EXPECT_FALSE(calls.has_items(1, ItemList::uploads));
  EXPECT_EQ(calls.text_bytes(), 22u);
}

// The longest text a reference holds is far beyond what joined log lines make; a longer one is
// no room in the store, error 14 at the caller's place.
TEST(CallTable, ATextBeyondTheLongestIsOutOfStringSpace) {
  CallTable calls;
  const std::string longest(4095, 'L');
  calls.add_item(ItemList::messages, {longest});
  EXPECT_EQ(items_of(calls, 1, ItemList::messages), std::vector<std::string>{longest});
  const Location here = BW_HERE;
  try {
    calls.add_item(ItemList::messages, {longest, "!"}, here);
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, error::out_of_string_space);
    EXPECT_EQ(failure.where.value(), here.value());
  }
}

}  // namespace
}  // namespace bw
