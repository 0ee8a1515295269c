#pragma once
// The program's call records as data, as the tests read them: JSON Lines through real JSON
// parsers (python3's json module and jq, whichever this machine has), and the names and lists
// of a report to hold them against.
#include <optional>
#include <string>
#include <vector>

namespace bw::testing {

// One line as a parser decoded it; texts in UTF-8.
struct ParsedCallRecord {
  std::string compact;  // the object as the parser writes it back: compact, its keys in order
  std::string date;
  long long call = 0;
  std::string name;
  bool is_new = false;
  std::string speed;
  std::string logon;
  std::optional<long long> minutes;   // nullopt for null
  std::vector<std::string> lists[4];  // uploads, downloads, messages, programs
};

struct ParsedLines {
  // Empty when every line parsed as an object of the record's fields, in their order and of
  // their types, and nothing else was in the text; what went wrong otherwise.
  std::string errors;
  std::vector<ParsedCallRecord> records;
};

// The JSON parsers of this machine, of "python3" and "jq"; a test that needs one skips when
// there is none.
std::vector<std::string> json_parsers();

// `text`, UTF-8 lines each ended by "\n", read by `parser`, each line on its own.
ParsedLines parse_call_records(const std::string& parser, const std::string& text);

// Where `records` part from the names and lists that `report` shows (a report written to a
// file: code page 437, CR LF lines): the call summary's rows and, section by section, each
// user line and its items, blanks aside. Empty when they agree.
std::string differences_from_report(const std::vector<ParsedCallRecord>& records,
                                    const std::string& report);

}  // namespace bw::testing
