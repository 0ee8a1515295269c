/*
 * Reads the program's JSON lines with an independent parser and compares the result with the
 * printed report. parse_call_records runs python3 or jq in a scratch directory; both scripts check
 * the fields and print the same plain form, which read_record turns back into records.
 * differences_from_report then splits the report into call rows and user blocks and walks them in
 * step with the records, so the order of the calls counts as well as their content. Failures come
 * back as text, and an empty text means success.
 */
#include "data_output.h"

#include <cstddef>
#include <sstream>
#include <string_view>

#include "base/host_text.h"
#include "process.h"
#include "shell.h"
#include "texts.h"

namespace bw::testing {

namespace {

// Both parsers print one line per object: the compact object, then each field; a text as "b"
// and its UTF-8 in base64, a list as its length and its texts.
constexpr std::string_view kPython = R"(import base64, json, sys
KEYS = ["date", "call", "name", "new", "speed", "logon", "minutes",
        "uploads", "downloads", "messages", "programs"]
def b(text):
    return "b" + base64.b64encode(text.encode("utf-8")).decode("ascii")
def fail(why):
    sys.stderr.write(why + "\n")
    sys.exit(1)
text = sys.stdin.buffer.read().decode("utf-8")
if text and not text.endswith("\n"):
    fail("the last line has no line end")
for n, line in enumerate(text.split("\n")[:-1], 1):
    o = json.loads(line)
    if type(o) is not dict or list(o) != KEYS:
        fail("line %d: not the record's fields in order: %r" % (n, line))
    lists = [o[k] for k in KEYS[7:]]
    if not (all(type(o[k]) is str for k in ("date", "name", "speed", "logon"))
            and type(o["call"]) is int and type(o["new"]) is bool
            and (o["minutes"] is None or type(o["minutes"]) is int)
            and all(type(l) is list and all(type(s) is str for s in l) for l in lists)):
        fail("line %d: a field of another type: %r" % (n, line))
    out = [b(json.dumps(o, ensure_ascii=False, separators=(",", ":"))), b(o["date"]),
           str(o["call"]), b(o["name"]), "1" if o["new"] else "0", b(o["speed"]), b(o["logon"]),
           "null" if o["minutes"] is None else str(o["minutes"])]
    for l in lists:
        out += [str(len(l))] + [b(s) for s in l]
    print(" ".join(out))
)";

// jq reads each line raw and parses it alone, so that two objects on one line fail.
constexpr std::string_view kJq = R"(def b: "b" + @base64;
def texts: type == "array" and all(.[]; type == "string");
fromjson
| if type != "object" or keys_unsorted != $keys then error("not the record's fields in order")
  elif ([.date, .name, .speed, .logon] | texts | not) or (.call | type) != "number"
    or (.new | type) != "boolean" or ((.minutes | type) != "number" and .minutes != null)
    or ([.uploads, .downloads, .messages, .programs] | all(.[]; texts) | not)
  then error("a field of another type")
  else . end
| [(tojson | b), (.date | b), (.call | tostring), (.name | b), (if .new then "1" else "0" end),
   (.speed | b), (.logon | b), (if .minutes == null then "null" else (.minutes | tostring) end),
   (.uploads, .downloads, .messages, .programs | (length | tostring), (.[] | b))]
| join(" ")
)";

// Handed to jq as an argument and compared with the keys in the order they stand in the object.
// The Python script has its own list, so a change of fields must be made in both.
constexpr std::string_view kKeys =
    R"(["date","call","name","new","speed","logon","minutes","uploads","downloads","messages","programs"])";

// Gathers six bits per digit and gives out a byte whenever eight are there. "TWE=" runs: T leaves
// 6 bits; W makes 12, giving 'M' and leaving 4; E makes 10, giving 'a' and leaving 2, which are
// dropped at the padding.
std::string from_base64(std::string_view text) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t digit = kDigits.find(c);
    if (digit == std::string_view::npos) break;  // the padding
    // Old bits are not cleared: being unsigned they shift out at the top without harm, and the
    // mask below picks the eight wanted.
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// One printed line back into its record; false when it is not of the form printed.
bool read_record(const std::string& line, ParsedCallRecord& record) {
  std::istringstream words(line);
  std::string word;
  // The leading "b" keeps an empty text visible as a word of its own; without it the blanks would
  // run together and the later fields would move up by one. Base64 holds no blanks, so splitting
  // at them is enough.
  const auto text = [&](std::string& out) {
    if (!(words >> word) || word.empty() || word[0] != 'b') return false;
    out = from_base64(std::string_view(word).substr(1));
    return true;
  };
  // The order must match what both scripts print: compact object, date, call, name, then the mark
  // for new.
  if (!text(record.compact) || !text(record.date) || !(words >> record.call) ||
      !text(record.name) || !(words >> word)) {
    return false;
  }
  record.is_new = word == "1";
  if (!text(record.speed) || !text(record.logon) || !(words >> word)) return false;
  // For "null" the field keeps its initial value, so a missing time is not confused with 0
  // minutes.
  if (word != "null") record.minutes = std::stoll(word);
  // The length comes first because a list may be empty: "2 bQQ== bQg==" is the list A, B and "0"
  // stands alone.
  for (std::vector<std::string>& list : record.lists) {
    std::size_t length = 0;
    if (!(words >> length)) return false;
    list.resize(length);
    for (std::string& item : list) {
      if (!text(item)) return false;
    }
  }
  // A word left over means that the line had more fields than expected, so it is refused too.
  return !(words >> word);
}

// The report's name entries and item lines, code page 437.
struct Shown {
  std::vector<std::string> call_rows;
  // For each list, the user blocks: the name entry, and the item lines joined.
  std::vector<std::pair<std::string, std::string>> blocks[4];
};

// The position is the section number. Section 0 holds the call rows, and sections 1 to 4 fill
// blocks 0 to 3, so these must stay in the order of the record's lists.
constexpr std::string_view kSectionHeads[] = {"    CALL SUMMARY", "    UPLOAD SUMMARY",
                                              "    DOWNLOAD SUMMARY", "    MESSAGING SUMMARY",
                                              "    EXTERNAL PROGRAM SUMMARY"};
constexpr std::string_view kUser = "----- User: ";

// Walks the report once, remembering the current section and whether a user block is open. Lines
// before the first heading are passed over, and so is text outside a block in sections 1 to 4.
Shown shown_in(const std::string& report) {
  Shown shown;
  int section = -1;
  bool in_block = false;
  for (const std::string& line : crlf_lines(report)) {
    bool head = false;
    for (int s = 0; s < 5; ++s) {
      if (!line.starts_with(kSectionHeads[s])) continue;
      section = s;
      head = true;
      in_block = false;
    }
    // Compared as a whole line, since a user line starts with dashes as well. A rule is skipped
    // without closing an open block.
    const bool rule = line == std::string(77, '-');
    if (head || rule || section < 0) continue;
    if (line.empty()) {
      in_block = false;
    } else if (section == 0) {
      shown.call_rows.push_back(line);
    } else if (line.starts_with(kUser)) {
      shown.blocks[section - 1].push_back({line.substr(kUser.size()), ""});
      in_block = true;
    } else if (in_block) {
      // Joined with nothing between, so items spread over several lines become one text; the
      // comparison leaves blanks out for the same reason.
      shown.blocks[section - 1].back().second += line;
    }
  }
  return shown;
}

std::string glyphs(std::string_view cp437) {
  std::string out;
  // The cast matters where char is signed: 0x84 would otherwise arrive as a negative number
  // instead of 132.
  for (const char c : cp437) out += cp437_glyph(static_cast<unsigned char>(c));
  return out;
}

std::string without_blanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

}  // namespace

// Gives the parsers found on this machine, python3 first; the list is empty if neither is
// installed.
std::vector<std::string> json_parsers() {
  std::vector<std::string> parsers;
  for (const char* parser : {"python3", "jq"}) {
    if (have_command(parser)) parsers.emplace_back(parser);
  }
  return parsers;
}

ParsedLines parse_call_records(const std::string& parser, const std::string& text) {
  ScratchDir dir;
  dir.write("lines.jsonl", text);
  std::string command;
  if (parser == "python3") {
    dir.write("read.py", std::string(kPython));
    command = "python3 read.py";
  } else {
    dir.write("read.jq", std::string(kJq));
    // With -R each line reaches the filter as a raw string, and -r prints the joined result
    // without JSON quotes, as read_record needs it.
    command = "jq -R -r --argjson keys " + quoted(std::string(kKeys)) + " -f read.jq";
  }
  // The cd comes first so that the bare file names resolve in the scratch directory. Errors go to
  // a file of their own and cannot mix with the records.
  const ShellRun run = shell("cd " + quoted(dir.path().string()) + " && " + command +
                             " < lines.jsonl 2> errors.txt");
  ParsedLines parsed;
  parsed.errors = dir.read("errors.txt");
  // A parser that fails silently still gets a message, because callers see a failure by errors not
  // being empty. Text on the error stream counts as a failure even with status 0.
  if (run.status != 0 && parsed.errors.empty()) parsed.errors = parser + " failed: " + run.output;
  if (!parsed.errors.empty()) return parsed;
  for (const std::string& line : lines_of(run.output)) {
    ParsedCallRecord record;
    if (!read_record(line, record)) {
      parsed.errors = parser + " printed a line out of form: " + line;
      return parsed;
    }
    parsed.records.push_back(std::move(record));
  }
  return parsed;
}

std::string differences_from_report(const std::vector<ParsedCallRecord>& records,
                                    const std::string& report) {
  const Shown shown = shown_in(report);
  // The next call row and the next block of each list. They move on when a record uses one, which
  // ties each record to its place in the report.
  std::size_t row = 0;
  std::size_t block[4] = {};
  for (const ParsedCallRecord& record : records) {
    const std::string where = "call " + std::to_string(record.call) + ": ";
    // A call with a logon line, or marked new, has a name entry: the mark and the name. The
    // call summary shows only those; the user blocks show the others with no name.
    const bool has_entry = record.is_new || !record.name.empty() || !record.logon.empty();
    const std::string entry = has_entry ? (record.is_new ? "*" : " ") + record.name : "";
    if (has_entry) {
      if (row == shown.call_rows.size()) return where + "no call summary row for " + entry;
      const std::string& shown_row = shown.call_rows[row++];
      // The size is tested first, as substr throws past the end. The six leading columns are cut
      // before the conversion, while a character is still one byte, and a prefix is compared
      // because more columns may follow the name.
      if (shown_row.size() < 6 || !glyphs(shown_row.substr(6)).starts_with(entry)) {
        return where + "the call summary shows [" + glyphs(shown_row) + "] for [" + entry + "]";
      }
    }
    for (std::size_t list = 0; list < 4; ++list) {
      // A list without items has no user block, so its position must not move.
      if (record.lists[list].empty()) continue;
      const auto& blocks = shown.blocks[list];
      const std::string which = "list " + std::to_string(list);
      if (block[list] == blocks.size()) return where + "no user block in " + which;
      const auto& [user, items] = blocks[block[list]++];
      std::string expected;
      for (const std::string& item : record.lists[list]) {
        // List 2 is the messages, which the report shows with "Msg " before each: 12 and 15 are
        // expected as "Msg 12Msg 15" and compared as "Msg12Msg15".
        expected += (list == 2 ? "Msg " : "") + item;
      }
      if (glyphs(user) != entry || without_blanks(glyphs(items)) != without_blanks(expected)) {
        return where + which + " shows [" + glyphs(user) + "] [" + glyphs(items) + "] for [" +
               entry + "] [" + expected + "]";
      }
    }
  }
  // The loop finds what the report lacks; these last checks find rows and blocks that no record
  // accounts for.
  if (row != shown.call_rows.size()) return "the call summary has more rows than the records";
  for (std::size_t list = 0; list < 4; ++list) {
    if (block[list] != shown.blocks[list].size()) {
      return "list " + std::to_string(list) + " has more user blocks than the records";
    }
  }
  return "";
}

}  // namespace bw::testing
