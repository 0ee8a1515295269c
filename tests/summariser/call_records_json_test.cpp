#include "summariser/call_records_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/host_text.h"
#include "data_output.h"
#include "failure_number.h"
#include "process.h"
#include "step_fixture.h"
#include "summariser/report.h"
#include "summariser/scan.h"

namespace bw {
namespace {

using testing::ParsedCallRecord;

// An event line: ">" in column 1, header fields that hold no key phrase, no "#" and no "\", the
// time in columns 10 to 14 and the event text from column 24.
std::string event(std::string_view time, std::string_view text) {
  return ">  Jun 15" + std::string(time) + " Node 1  " + std::string(text) + "\r\n";
}

// Every block the sink takes, kept.
struct BlockSink final : ByteSink {
  std::vector<std::string> blocks;
  void write(std::string_view bytes, Location) override { blocks.emplace_back(bytes); }
  std::string bytes() const {
    std::string all;
    for (const std::string& block : blocks) all += block;
    return all;
  }
};

const SummaryDate k14June1991{14, 6, 1991, "140691"};

// A log scanned into the call table, as the run scans it, and the call records and the report
// written from it.
struct Day : testing::StepFixture {
  explicit Day(const std::string& contents) {
    host.files_.files["BW.LOG"] = contents;
    scan_log(log, console, calls);
  }
  std::string json(const SummaryDate& date = k14June1991) {
    BlockSink sink;
    write_call_records_json(calls, date, sink);
    return sink.bytes();
  }
  std::string report_file() {
    Options options;
    options.output = Options::Output::file;
    options.device_name = "SUMMARY.TXT";
    write_report(report, console, calls, k14June1991, options);
    report.close();
    return host.files_.files.at("SUMMARY.TXT");
  }
};

// The lines of a day and its report.
struct Written {
  std::string lines;
  std::string report;
  std::string what;
};

// Every line of the days read by each parser of this machine, the days' lines together: each
// line comes back as it stands, and each day's records agree with its report on the names and
// the lists.
void expect_parsed(const std::vector<Written>& days) {
  std::string all;
  for (const Written& day : days) all += day.lines;
  for (const std::string& parser : testing::json_parsers()) {
    const testing::ParsedLines parsed = testing::parse_call_records(parser, all);
    ASSERT_EQ(parsed.errors, "") << parser << ":\n" << all;
    auto record = parsed.records.begin();
    for (const Written& day : days) {
      const auto end = record + std::count(day.lines.begin(), day.lines.end(), '\n');
      ASSERT_LE(end, parsed.records.end()) << parser << ", " << day.what;
      const std::vector<ParsedCallRecord> records(record, end);
      record = end;
      std::string compact;
      for (const ParsedCallRecord& one : records) compact += one.compact + "\n";
      EXPECT_EQ(compact, day.lines) << parser << ", " << day.what;
      EXPECT_EQ(testing::differences_from_report(records, day.report), "")
          << parser << ", " << day.what << ":\n"
          << day.lines;
    }
    EXPECT_EQ(record, parsed.records.end()) << parser;
  }
}

constexpr const char* kNoParser = "neither python3 nor jq is installed to read the lines";

struct JsonCase {
  const char* what;
  std::string log;
  std::string lines;
};

// The lines of a call table, each field as the table holds it: a day of one call of each kind.
TEST(CallRecordsJson, EachKindOfCall) {
  const std::string head = R"({"date":"1991-06-14","call":)";
  const std::string empty_lists = R"("uploads":[],"downloads":[],"messages":[],"programs":[]})";
  const JsonCase cases[] = {
      {"a plain call",
       event("14:35", "Jane Doe on-line at 2400 baud") +
           event("14:41", "Message #123 posted in area: Sysop Chat") +
           event("14:45", "Message #120 deleted") +
           event("14:50", "Upload of C:\\UPLOADS\\NEWTOOL.ZIP") +
           event("14:51", "Upload of C:\\UPLOADS\\MAPS.ARC") +
           event("14:52", "Download of D:\\FILES\\PACKER.EXE") +
           event("14:55", "Running DOS program CHESS.EXE") + event("15:00", "User off-line"),
       head + R"(1,"name":"Jane Doe","new":false,"speed":"2400","logon":"14:35","minutes":25,)"
              R"("uploads":["NEWTOOL.ZIP","MAPS.ARC"],"downloads":["PACKER.EXE"],)"
              R"("messages":["#123 on Sysop Chat","#120  deleted"],)"
              R"("programs":["Running DOS program CHESS.EXE"]})"
              "\n"},
      {"a new caller, local, past midnight",
       event("23:50", "Sam Birch on-line at 0 baud") + event("23:50", "Name not in user file") +
           event("00:10", "User off-line"),
       head + R"(1,"name":"Sam Birch","new":true,"speed":"local","logon":"23:50","minutes":20,)" +
           empty_lists + "\n"},
      {"still on-line when the log ends",
       event("14:35", "Jane on-line at 2400 baud") + event("14:36", "Download of D:\\A.ZIP"),
       head + R"(1,"name":"Jane","new":false,"speed":"2400","logon":"14:35","minutes":null,)"
              R"("uploads":[],"downloads":["A.ZIP"],"messages":[],"programs":[]})"
              "\n"},
      {"a list cut by an empty item, which the table does not keep",
       event("14:35", "Jane on-line at 2400 baud") + event("14:36", "Upload of C:\\A.ZIP") +
           event("14:37", "Upload of C:\\F\\") + event("14:38", "Upload of C:\\B.ZIP") +
           event("14:39", "User off-line"),
       head + R"(1,"name":"Jane","new":false,"speed":"2400","logon":"14:35","minutes":4,)"
              R"("uploads":["A.ZIP","B.ZIP"],"downloads":[],"messages":[],"programs":[]})"
              "\n"},
      {"control and high bytes as the transcript's glyphs",
       event("14:35",
             std::string("Jos\x82 \x01\x7F\x1B[2J\t\n\x0C\xFF\xB0") + " on-line at 2400 baud") +
           event("14:36", std::string("Running DOS \x00\x1F\xE1\xFE", 16)),
       head + "1,\"name\":\"Jos\u00e9 \u263a\u2302\u2190[2J\u25cb\u25d9\u2640\u00a0\u2591\","
              "\"new\":false,\"speed\":\"2400\",\"logon\":\"14:35\",\"minutes\":null,"
              "\"uploads\":[],\"downloads\":[],\"messages\":[],"
              "\"programs\":[\"Running DOS  \u25bc\u00df\u25a0\"]}\n"},
      {"quotes and backslashes",
       event("14:35", "Al \"Bo\" \\ Cy on-line at 2400 baud") +
           event("14:41", "Message #5 posted in area: \"Quotes\" \\ more") +
           event("14:42", "Shell to DOS C:\\BIN\\") + event("14:45", "User off-line"),
       head + R"(1,"name":"Al \"Bo\" \\ Cy","new":false,"speed":"2400","logon":"14:35",)"
              R"("minutes":10,"uploads":[],"downloads":[],)"
              R"("messages":["#5 on \"Quotes\" \\ more"],"programs":["Shell to DOS C:\\BIN\\"]})"
              "\n"},
      {"no logon line: no length, though the logoff line ends the record",
       event("14:35", "Jane on-line at 2400 baud") + event("14:40", "User off-line") +
           event("14:45", "Download of D:\\B.ZIP") + event("15:00", "User off-line") +
           event("15:10", "User off-line") + event("15:20", "Name not in user file") +
           event("15:30", "User off-line"),
       head + R"(1,"name":"Jane","new":false,"speed":"2400","logon":"14:35","minutes":5,)" +
           empty_lists + "\n" + head +
           R"(2,"name":"","new":false,"speed":"","logon":"","minutes":null,)"
           R"("uploads":[],"downloads":["B.ZIP"],"messages":[],"programs":[]})"
           "\n" +
           head + R"(3,"name":"","new":false,"speed":"","logon":"","minutes":null,)" + empty_lists +
           "\n" + head + R"(4,"name":"","new":true,"speed":"","logon":"","minutes":null,)" +
           empty_lists + "\n"},
      {"a speed with blanks, a logon time cut short, minutes beyond 16 bits",
       event("00:00", "Bob on-line at 2400 bps") + event("9E3:0", "User off-line") +
           ">Xon-line at\r\n",
       head +
           R"(1,"name":"Bob","new":false,"speed":"2400 bps","logon":"00:00",)"
           R"("minutes":540000,)" +
           empty_lists + "\n" + head +
           R"(2,"name":"","new":false,"speed":"","logon":" at","minutes":null,)" + empty_lists +
           "\n"},
      {"records after the last that holds anything are left out",
       event("14:35", "Jane on-line at 2400 baud") + event("14:40", "User off-line") +
           event("14:50", "User off-line"),
       head + R"(1,"name":"Jane","new":false,"speed":"2400","logon":"14:35","minutes":5,)" +
           empty_lists + "\n"},
      {"an empty log", "", ""},
  };
  std::vector<Written> days;
  for (const JsonCase& c : cases) {
    Day day(c.log);
    const std::string lines = day.json();
    EXPECT_EQ(lines, c.lines) << c.what;
    days.push_back({lines, day.report_file(), c.what});
  }
  expect_parsed(days);
  if (testing::json_parsers().empty()) GTEST_SKIP() << kNoParser;
}

// Calls of a caller each, with an upload, as the scan leaves them.
void fill_calls(CallTable& calls, int count) {
  for (int call = 1; call <= count; ++call) {
    calls.set_name_entry({" ", "Caller ", std::to_string(call)});
    calls.set_logon_call_line("9600", "10:00");
    calls.set_call_line({calls.call_line(calls.current_index()), " 0 hrs 30 mins"});
    calls.add_item(ItemList::uploads, {"F", std::to_string(call), ".ZIP"});
    calls.set_minutes(30);
    calls.next_call();
  }
}

// The date in four digits; the lines come in blocks that the sink takes whole, each full but
// the last, each line in one piece or across two.
TEST(CallRecordsJson, ADateOfEveryFormAndLinesInBlocks) {
  CallTable calls;
  constexpr int kCalls = 8000;
  fill_calls(calls, kCalls);
  BlockSink sink;
  write_call_records_json(calls, {9, 1, 2001, "090101"}, sink);
  std::string expected;
  for (int call = 1; call <= kCalls; ++call) {
    const std::string n = std::to_string(call);
    expected += R"({"date":"2001-01-09","call":)" + n + R"(,"name":"Caller )" + n +
                R"(","new":false,"speed":"9600","logon":"10:00","minutes":30,"uploads":["F)" + n +
                R"(.ZIP"],"downloads":[],"messages":[],"programs":[]})" + "\n";
  }
  EXPECT_EQ(sink.bytes(), expected);
  ASSERT_GT(sink.blocks.size(), 3u);
  for (std::size_t i = 0; i < sink.blocks.size(); ++i) {
    EXPECT_LE(sink.blocks[i].size(), std::size_t{256} << 10) << i;
    if (i + 1 < sink.blocks.size()) {
      EXPECT_GT(sink.blocks[i].size(), std::size_t{255} << 10) << i;
    }
  }
  BlockSink year_999;
  write_call_records_json(calls, {31, 12, 999, "311299"}, year_999);
  EXPECT_TRUE(year_999.bytes().starts_with(R"({"date":"0999-12-31","call":1,)"));
}

// Each of the 256 byte values in a name, an item and a speed: every line parses, and each byte
// reads back as its glyph.
TEST(CallRecordsJson, EveryByteValueReadsBackAsItsGlyph) {
  CallTable calls;
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    calls.set_name_entry({" ", "<", one, one, "-", one, one, one, one, one, one, one, one, ">"});
    calls.set_logon_call_line(one, "10:00");
    calls.add_item(ItemList::programs, {one});
    calls.next_call();
  }
  BlockSink sink;
  write_call_records_json(calls, k14June1991, sink);
  const std::vector<std::string> parsers = testing::json_parsers();
  if (parsers.empty()) GTEST_SKIP() << kNoParser;
  for (const std::string& parser : parsers) {
    const testing::ParsedLines parsed = testing::parse_call_records(parser, sink.bytes());
    ASSERT_EQ(parsed.errors, "") << parser;
    ASSERT_EQ(parsed.records.size(), 256u) << parser;
    for (int byte = 0; byte < 256; ++byte) {
      const ParsedCallRecord& record = parsed.records[static_cast<std::size_t>(byte)];
      const std::string glyph(cp437_glyph(static_cast<unsigned char>(byte)));
      EXPECT_EQ(record.name, "<" + glyph + glyph + "-" + glyph + glyph + glyph + glyph + glyph +
                                 glyph + glyph + glyph + ">")
          << parser << ", byte " << byte;
      EXPECT_EQ(record.speed, glyph) << parser << ", byte " << byte;
      EXPECT_EQ(record.lists[3], std::vector<std::string>{glyph}) << parser << ", byte " << byte;
    }
  }
}

// The line of a record that holds nothing but `name` (in JSON already) and its lists.
std::string plain_line(std::size_t call, const std::string& name,
                       const std::vector<std::string> (&lists)[4] = {}) {
  std::string line = R"({"date":"1991-06-14","call":)" + std::to_string(call) + R"(,"name":")" +
                     name + R"(","new":false,"speed":"","logon":"","minutes":null)";
  const char* keys[] = {"uploads", "downloads", "messages", "programs"};
  for (std::size_t list = 0; list < 4; ++list) {
    line += ",\"" + std::string(keys[list]) + "\":[";
    for (std::size_t i = 0; i < lists[list].size(); ++i) {
      line += (i == 0 ? "\"" : ",\"") + lists[list][i] + "\"";
    }
    line += "]";
  }
  return line + "}\n";
}

// Texts of every length up to five words, with one byte that is not itself in JSON at every
// place, or none: each comes out as the plain bytes around that byte's form. The plain bytes
// include those next to the odd ones.
TEST(CallRecordsJson, TextsOfEveryLengthWithAnOddByteAnywhere) {
  struct Odd {
    char byte;
    const char* json;
  };
  const Odd odds[] = {{'"', "\\\""},      {'\\', "\\\\"},     {'\x82', "\u00e9"},
                      {'\x1F', "\u25bc"}, {'\x7F', "\u2302"}, {'\xFF', "\u00a0"}};
  const std::string plain = " ~!#[]abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  CallTable calls;
  std::string expected;
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {  // at the length: none
      for (const Odd& odd : odds) {
        std::string text = plain.substr(0, length), json = text;
        if (at < length) {
          text[at] = odd.byte;
          json = text.substr(0, at) + odd.json + text.substr(at + 1);
        }
        calls.set_name_entry({" ", text});
        calls.next_call();
        expected += plain_line(calls.current_index() - 1, json);
        if (at == length) break;
      }
    }
  }
  BlockSink sink;
  write_call_records_json(calls, k14June1991, sink);
  EXPECT_EQ(sink.bytes(), expected);
}

// Calls of many items, in lists that take turns: each list keeps its order, also in a call of
// more items than the writer holds at once.
TEST(CallRecordsJson, ManyItemsKeepEachListsOrder) {
  CallTable calls;
  std::string expected;
  const std::size_t counts[] = {63, 64, 65, 200};
  for (const std::size_t count : counts) {
    std::vector<std::string> lists[4];
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t list = i * 7 / 3 % 4;
      const std::string item = "I" + std::to_string(i);
      calls.add_item(static_cast<ItemList>(list), {item});
      lists[list].push_back(item);
    }
    calls.next_call();
    expected += plain_line(calls.current_index() - 1, "", lists);
  }
  BlockSink sink;
  write_call_records_json(calls, k14June1991, sink);
  EXPECT_EQ(sink.bytes(), expected);
}

// The sample day, scanned as a run scans it: its three calls, as the report shows them.
TEST(CallRecordsJson, TheSampleDay) {
  Day day(testing::read_source_file("samples/BW.LOG"));
  const std::string lines = day.json();
  EXPECT_EQ(lines, R"({"date":"1991-06-14","call":1,"name":"Ada Quill","new":false,"speed":"2400",)"
                   R"("logon":"09:12","minutes":25,"uploads":["ADVENT.ZIP","MAPS.ARC"],)"
                   R"("downloads":["NEWS.TXT"],"messages":["#14 on General","#15 on General",)"
                   R"("#16 on Trading"],"programs":[]})"
                   "\n"
                   R"({"date":"1991-06-14","call":2,"name":"Sam Birch","new":true,"speed":"local",)"
                   R"("logon":"10:40","minutes":65,"uploads":[],"downloads":[],)"
                   R"("messages":["#3 on Sysop","#4 on Sysop"],"programs":["Shell to DOS"]})"
                   "\n"
                   R"({"date":"1991-06-14","call":3,"name":"Ada Quill","new":false,"speed":"2400",)"
                   R"("logon":"23:50","minutes":null,"uploads":[],"downloads":[],"messages":[],)"
                   R"("programs":[]})"
                   "\n");
  expect_parsed({{lines, day.report_file(), "the sample day"}});
  if (testing::json_parsers().empty()) GTEST_SKIP() << kNoParser;
}

// A sink that refuses a write ends the writing there, with its failure at the caller's line.
TEST(CallRecordsJson, AFailingWriteRaisesItsFailureAtTheCallersLine) {
  struct Refusing final : ByteSink {
    int writes = 0;
    void write(std::string_view, Location where) override {
      if (++writes == 2) raise_failure(error::disk_full, where);
    }
  };
  CallTable calls;
  fill_calls(calls, 8000);  // four blocks
  Refusing sink;
  const Location here = BW_HERE;
  const Failure failure =
      testing::failure_of([&] { write_call_records_json(calls, k14June1991, sink, here); });
  EXPECT_EQ(failure.number, error::disk_full);
  EXPECT_EQ(failure.where.value(), here.value());
  EXPECT_EQ(sink.writes, 2);
}

}  // namespace
}  // namespace bw
