#include "summariser/call_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bw {
namespace {

std::vector<std::string> items_of(const CallTable& calls, std::size_t call, ItemList list) {
  std::vector<std::string> items;
  calls.for_each_item(call, list, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

// A text of its own for each number, of lengths 1 to 600.
std::string text_for(std::size_t n) {
  std::string text = std::to_string(n) + ":";
  text.resize(1 + n % 600, static_cast<char>('a' + n % 26));
  return text;
}

// Enough texts to fill several chunks of the store: each reads back whole, in whichever chunk
// and at whichever offset it landed, in every list and in the record's own texts.
TEST(CallTable, TextsReadBackAcrossTheStore) {
  CallTable calls;
  constexpr std::size_t kCalls = 2000;
  std::size_t bytes = 0;
  for (std::size_t call = 1; call <= kCalls; ++call) {
    const std::string name = text_for(call);
    calls.set_name_entry({" ", name});
    calls.set_call_line({"2400 ", text_for(call * 7), " for"});
    for (std::size_t i = 0; i < call % 5; ++i) {
      calls.add_item(static_cast<ItemList>(i % 4), {text_for(call + i), "|", "x"});
      bytes += text_for(call + i).size() + 2;
    }
    bytes += 1 + name.size() + 5 + text_for(call * 7).size() + 4;
    calls.next_call();
  }
  EXPECT_EQ(calls.current_index(), kCalls + 1u);
  EXPECT_EQ(calls.text_bytes(), bytes);
  EXPECT_GT(bytes, std::size_t{2} << 20);  // more than two chunks
  for (std::size_t call = 1; call <= kCalls; ++call) {
    const std::string name = text_for(call);
    ASSERT_EQ(calls.name_entry(call), " " + name) << call;
    ASSERT_EQ(calls.call_line(call), "2400 " + text_for(call * 7) + " for") << call;
    for (std::size_t list = 0; list < 4; ++list) {
      std::vector<std::string> expected;
      for (std::size_t i = list; i < call % 5; i += 4)
        expected.push_back(text_for(call + i) + "|x");
      ASSERT_EQ(items_of(calls, call, static_cast<ItemList>(list)), expected) << call;
      ASSERT_EQ(calls.has_items(call, static_cast<ItemList>(list)), !expected.empty()) << call;
    }
  }
  EXPECT_TRUE(calls.name_entry(kCalls + 1).empty());
}

// Free-store memory that keeps account of each block it lends.
class LentMemory final : public platform::Memory {
 public:
  struct Block {
    std::size_t bytes;
    bool large_pages;
  };
  std::map<void*, Block> out;
  std::vector<Block> taken;

  void* take(std::size_t bytes, bool large_pages) override {
    void* block = ::operator new(bytes);
    out[block] = {bytes, large_pages};
    taken.push_back({bytes, large_pages});
    return block;
  }
  void give_back(void* block, std::size_t bytes, bool large_pages) noexcept override {
    const auto lent = out.find(block);
    EXPECT_NE(lent, out.end());
    if (lent == out.end()) return;
    EXPECT_EQ(lent->second.bytes, bytes);
    EXPECT_EQ(lent->second.large_pages, large_pages);
    out.erase(lent);
    ::operator delete(block);
  }
};

// A table past the first block of its records, its items and its texts: every entry reads back
// across the boundaries, only the blocks after the first ask for large pages (in whole large
// pages), and every block goes back, at the end and when the table is discarded.
TEST(CallTable, BlocksPastTheFirstComeOnLargePagesAndAllGoBack) {
  LentMemory memory;
  for (const bool discard : {false, true}) {
    {
      CallTable calls(memory);
      constexpr std::size_t kCalls =
          5000;  // records past 4,096, items past 8,192, texts past 1 MiB
      for (std::size_t call = 1; call <= kCalls; ++call) {
        calls.set_name_entry({" ", text_for(call)});
        for (std::size_t i = 0; i < 2; ++i) calls.add_item(ItemList::uploads, {text_for(call + i)});
        calls.next_call();
      }
      EXPECT_GT(calls.text_bytes(), std::size_t{1} << 20);
      for (std::size_t call = 1; call <= kCalls; ++call) {
        ASSERT_EQ(calls.name_entry(call), " " + text_for(call)) << call;
        ASSERT_EQ(items_of(calls, call, ItemList::uploads),
                  (std::vector<std::string>{text_for(call), text_for(call + 1)}))
            << call;
      }
      std::size_t large = 0;
      for (const LentMemory::Block& block : memory.taken) {
        if (!block.large_pages) continue;
        ++large;
        EXPECT_EQ(block.bytes % platform::Memory::kLargePage, 0u) << block.bytes;
      }
      EXPECT_GE(large, 3u);  // records, items and texts
      EXPECT_GE(memory.taken.size() - large, 3u);
      if (discard) {
        calls.discard();
        EXPECT_TRUE(memory.out.empty());
      }
    }
    EXPECT_TRUE(memory.out.empty());
    memory.taken.clear();
  }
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

// The speed, the logon time and their flag share a byte with the lists' flags, and neither
// disturbs the other; a second logon replaces the first's lengths.
TEST(CallTable, TheLogonFieldsStandBesideTheListFlags) {
  CallTable calls;
  calls.add_item(ItemList::uploads, {"A.ZIP"});
  calls.set_logon_call_line("2400 bps", "14:3");
  calls.add_item(ItemList::programs, {"Shell to DOS"});
  calls.set_call_line({calls.call_line(1), " 0 hrs 5 mins"});
  EXPECT_EQ(calls.call_line(1), "2400 bps 14:3 for 0 hrs 5 mins");
  EXPECT_EQ(calls.speed(1), "2400 bps");
  EXPECT_EQ(calls.logon_time(1), "14:3");
  EXPECT_TRUE(calls.has_logon_line(1));
  EXPECT_TRUE(calls.has_items(1, ItemList::uploads));
  EXPECT_FALSE(calls.has_items(1, ItemList::downloads));
  EXPECT_FALSE(calls.has_items(1, ItemList::messages));
  EXPECT_TRUE(calls.has_items(1, ItemList::programs));
  EXPECT_FALSE(calls.logged_off(1));
  calls.next_call();
  EXPECT_TRUE(calls.logged_off(1));

  calls.set_call_line({" 0 hrs 1 mins"});  // a logoff without a logon line
  EXPECT_FALSE(calls.has_logon_line(2));
  EXPECT_EQ(calls.speed(2), "");
  EXPECT_EQ(calls.logon_time(2), "");
  calls.next_call();

  const std::string longest_speed(255, 'S');
  calls.set_logon_call_line(longest_speed, "23:50");
  calls.set_logon_call_line("", "0");
  EXPECT_EQ(calls.call_line(3), " 0 for");
  EXPECT_EQ(calls.speed(3), "");
  EXPECT_EQ(calls.logon_time(3), "0");
  EXPECT_TRUE(calls.has_logon_line(3));
  EXPECT_FALSE(calls.has_items(3, ItemList::uploads));

  // Longer than any line gives, a speed or a logon time does not fit the record.
  for (const auto& [speed, logon] : {std::pair{longest_speed + "S", std::string("14:35")},
                                     std::pair{std::string("2400"), std::string(8, '1')}}) {
    const Location here = BW_HERE;
    try {
      calls.set_logon_call_line(speed, logon, here);
      ADD_FAILURE() << "no failure raised for " << speed.size() << " and " << logon.size();
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number, error::out_of_string_space);
      EXPECT_EQ(failure.where.value(), here.value());
    }
  }
}

// Minutes read back whole, those beyond a 16-bit record field too, among others that fit.
TEST(CallTable, MinutesOfEveryRangeReadBack) {
  CallTable calls;
  const int minutes[] = {25,    32767,   -32767, -32768,  32768,    0,   540000,
                         -4500, -538560, 7,      3932100, -3931140, 1439};
  for (const int m : minutes) {
    calls.set_minutes(m + 1);  // replaced before the call ends
    calls.set_minutes(m);
    calls.next_call();
  }
  for (std::size_t call = 1; call <= std::size(minutes); ++call) {
    EXPECT_EQ(calls.minutes(call), minutes[call - 1]) << call;
  }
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
