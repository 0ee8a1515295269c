#include "summariser/call_records_json.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/host_text.h"

namespace bw {

BW_LOCATION_RANGE(25000);

namespace {

// What each byte of a text becomes inside a JSON string: its glyph's UTF-8, escaped where JSON
// asks. The glyphs of the control bytes are characters of their own, so only the quote and the
// backslash need an escape; the table would still escape a control byte as JSON does, should a
// glyph ever be one.
struct JsonBytes {
  static constexpr std::size_t kRoom = 8;  // copied whole, then advanced by the length
  static constexpr std::size_t kWidest = 6;
  char bytes[256][kRoom] = {};
  std::uint8_t length[256] = {};
  std::uint8_t not_itself[256] = {};  // 1 where the byte does not stand for itself

  JsonBytes() {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string_view glyph = cp437_glyph(static_cast<unsigned char>(byte));
      char* out = bytes[byte];
      for (const char c : glyph) out = escaped(out, c);
      length[byte] = static_cast<std::uint8_t>(out - bytes[byte]);
      not_itself[byte] = length[byte] != 1 || bytes[byte][0] != static_cast<char>(byte);
    }
  }

  static char* escaped(char* out, char c) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out++ = '\\';
      *out++ = c;
    } else if (u < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      for (const char e : {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0x0F]}) *out++ = e;
    } else {
      *out++ = c;
    }
    return out;
  }
};

template <typename Word>
Word load(const char* in) {
  Word word;
  std::memcpy(&word, in, sizeof word);
  return word;
}

template <typename Word>
void store(char* out, Word word) {
  std::memcpy(out, &word, sizeof word);
}

// Every byte of the word stands for itself: printable ASCII (20h to 7Eh) but the quote and the
// backslash. A byte's high bit tells: from `range`, that it lies from 20h to 7Eh (a byte from 80h
// on fails there whatever carries from it into the next); from the others, that it is the
// quote or the backslash.
constexpr bool plain(std::uint64_t word) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = kEachByte * 0x80;
  const std::uint64_t range = (word + kEachByte * 0x60) & ~(word + kEachByte) & ~word;
  const std::uint64_t quote = word ^ (kEachByte * '"');
  const std::uint64_t backslash = word ^ (kEachByte * '\\');
  const std::uint64_t odd =
      ~range | ((quote - kEachByte) & ~quote) | ((backslash - kEachByte) & ~backslash);
  return (odd & kHighBits) == 0;
}

char* one_byte(const JsonBytes& table, char* out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  std::memcpy(out, table.bytes[byte], JsonBytes::kRoom);
  return out + table.length[byte];
}

// A text's bytes as JSON string content. Most texts are plain: a long one goes a word at a
// time, its last word overlapping the one before (the bytes it writes again were plain, so
// they were written as themselves); a short one is copied as it is and looked at afterwards.
// Anything else goes a byte at a time. Takes room for kWidest bytes a byte, and kRoom more.
[[gnu::always_inline]] inline char* put_text(const JsonBytes& table, char* out,
                                             std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  if (text.size() >= 8) {
    while (end - in > 8) {
      const auto word = load<std::uint64_t>(in);
      if (plain(word)) {
        store(out, word);
        out += 8;
        in += 8;
      } else {
        for (int k = 0; k < 8; ++k) out = one_byte(table, out, *in++);
      }
    }
    const auto last = load<std::uint64_t>(end - 8);
    if (plain(last)) {
      const auto rest = static_cast<std::size_t>(end - in);
      store(out + rest - 8, last);
      return out + rest;
    }
  } else {
    unsigned odd = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      out[i] = in[i];
      odd |= table.not_itself[static_cast<unsigned char>(in[i])];
    }
    if (odd == 0) return out + text.size();
  }
  while (in != end) out = one_byte(table, out, *in++);
  return out;
}

template <std::size_t N>
char* put(char* out, const char (&literal)[N]) {
  std::memcpy(out, literal, N - 1);
  return out + N - 1;
}

char* put_number(char* out, int value) {
  constexpr std::size_t kDigits = 11;
  return std::to_chars(out, out + kDigits, value).ptr;
}

// The block the lines are put together in, written to the sink when the next piece might not
// fit. A writer asks for room before each text, enough for the text at its widest and for the
// literals and numbers up to the next text (kSlack).
class Block {
 public:
  static constexpr std::size_t kSlack = 128;

  Block(ByteSink& sink, Location where)
      : sink_(sink),
        where_(where),
        bytes_(with_memory(where, [] { return std::make_unique_for_overwrite<char[]>(kSize); })),
        end_(bytes_.get() + kSize) {}
  char* start() { return bytes_.get(); }
  char* room(char* out, std::size_t text_bytes) {
    const std::size_t need = text_bytes * JsonBytes::kWidest + JsonBytes::kRoom + kSlack;
    if (static_cast<std::size_t>(end_ - out) < need) [[unlikely]]
      out = flush(out);
    return out;
  }
  char* flush(char* out) {
    char* const start = bytes_.get();
    if (out != start) sink_.write({start, static_cast<std::size_t>(out - start)}, where_);
    return start;
  }

 private:
  // Large blocks take fewer writes; a text of the call table, 4,095 bytes at most, fits one at
  // its widest.
  static constexpr std::size_t kSize = std::size_t{256} << 10;

  ByteSink& sink_;
  Location where_;
  std::unique_ptr<char[]> bytes_;
  char* end_;
};

bool holds_anything(const CallTable& calls, std::size_t call) {
  if (!calls.name_entry(call).empty()) return true;
  for (const ItemList list :
       {ItemList::uploads, ItemList::downloads, ItemList::messages, ItemList::programs}) {
    if (calls.has_items(call, list)) return true;
  }
  return false;
}

// How a line begins: the date, "YYYY-MM-DD", and the call's number, counted up from 1 in place.
struct Head {
  char bytes[64];
  std::size_t length;

  void next_call() {
    std::size_t i = length;
    while (bytes[i - 1] == '9') bytes[--i] = '0';
    if (bytes[i - 1] == ':') {  // all nines: one digit more
      bytes[i] = '1';
      bytes[length++] = '0';
    } else {
      ++bytes[i - 1];
    }
  }
};

// A call's items with their lists, read in one walk before any is written; a call of more
// than kHeld has its lists walked one at a time instead.
struct HeldItems {
  static constexpr std::size_t kHeld = 64;
  struct Held {
    const char* data;
    std::size_t size;
    ItemList list;
  };
  Held items[kHeld];  // only the first `count` are set
  std::size_t count = 0;

  HeldItems(const CallTable& calls, std::size_t call) {
    calls.for_each_item(call, [&](ItemList list, std::string_view item) {
      if (count < kHeld) items[count] = {item.data(), item.size(), list};
      ++count;
    });
  }
};

// An item of a list, after a comma unless it is the first. The writers take `out` and give it
// back rather than keep it in memory, where each byte written through it could change it.
[[gnu::always_inline]] inline char* put_item(Block& block, char* out, const JsonBytes& table,
                                             std::string_view item, bool first) {
  out = block.room(out, item.size());
  if (!first) *out++ = ',';
  *out++ = '"';
  out = put_text(table, out, item);
  *out++ = '"';
  return out;
}

// One list's key and its items as an array.
template <std::size_t N>
char* put_list(Block& block, char* out, const JsonBytes& table, const HeldItems& held,
               const CallTable& calls, std::size_t call, ItemList list, const char (&key)[N]) {
  out = put(out, key);
  bool first = true;
  if (held.count <= HeldItems::kHeld) {
    for (std::size_t i = 0; i < held.count; ++i) {
      if (held.items[i].list != list) continue;
      out = put_item(block, out, table, {held.items[i].data, held.items[i].size}, first);
      first = false;
    }
  } else {
    calls.for_each_item(call, list, [&](std::string_view item) {
      out = put_item(block, out, table, item, first);
      first = false;
    });
  }
  *out++ = ']';
  return out;
}

char* put_record(Block& block, char* out, const JsonBytes& table, const Head& head,
                 const CallTable& calls, std::size_t call) {
  // Everything is read before anything is written, as a write may alias the table's own words.
  // The name entry is the mark, a blank or "*", and the name.
  const std::string_view entry = calls.name_entry(call);
  const std::string_view name = entry.empty() ? entry : entry.substr(1);
  const bool is_new = !entry.empty() && entry.front() == '*';
  const std::string_view speed = calls.speed(call);
  const std::string_view logon = calls.logon_time(call);
  // A length is known only between a logon line and a logoff line: a call still on-line when
  // the log ended has no end, and one without a logon line would be measured from the logon
  // time of the caller before, which the report never shows.
  const bool measured = calls.logged_off(call) && calls.has_logon_line(call);
  const int minutes = measured ? calls.minutes(call) : 0;
  const HeldItems held(calls, call);

  out = block.room(out, name.size());
  std::memcpy(out, head.bytes, sizeof head.bytes);
  out = put(out + head.length, R"(,"name":")");
  out = put_text(table, out, name);
  out = is_new ? put(out, R"(","new":true,"speed":")") : put(out, R"(","new":false,"speed":")");
  out = block.room(out, speed.size());
  out = put_text(table, out, speed);
  out = put(out, R"(","logon":")");
  out = block.room(out, logon.size());
  out = put_text(table, out, logon);
  out = put(out, R"(","minutes":)");
  out = measured ? put_number(out, minutes) : put(out, "null");
  out = put_list(block, out, table, held, calls, call, ItemList::uploads, R"(,"uploads":[)");
  out = put_list(block, out, table, held, calls, call, ItemList::downloads, R"(,"downloads":[)");
  out = put_list(block, out, table, held, calls, call, ItemList::messages, R"(,"messages":[)");
  out = put_list(block, out, table, held, calls, call, ItemList::programs, R"(,"programs":[)");
  return put(out, "}\n");
}

}  // namespace

void write_call_records_json(const CallTable& calls, const SummaryDate& date, ByteSink& sink,
                             Location where) {
  std::size_t last = calls.current_index();
  while (last > 0 && !holds_anything(calls, last)) --last;
  if (last == 0) return;

  static const JsonBytes table;
  Head head{};
  head.length = static_cast<std::size_t>(std::snprintf(head.bytes, sizeof head.bytes,
                                                       R"({"date":"%04d-%02d-%02d","call":1)",
                                                       date.year, date.month, date.day));
  Block block(sink, where);
  char* out = block.start();
  for (std::size_t call = 1; call <= last; ++call, head.next_call()) {
    out = put_record(block, out, table, head, calls, call);
  }
  block.flush(out);
}

}  // namespace bw
