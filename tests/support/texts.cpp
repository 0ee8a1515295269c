/*
 * Gives tests their texts in comparable form: raw file bytes, report lines split at CR LF, and the
 * literal examples of the manual page and the README. Whole files are loaded into strings first
 * and then taken apart, so the functions keep no state between calls. The manual page readers
 * toggle on its .nf and .fi lines and pass each line between them through manual_page_literal. The
 * README readers go by an indent of four blanks instead.
 */
#include "texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "process.h"
#include "std_regex.h"

namespace bw::testing {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string golden(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(BWLOGSUM_SOURCE_DIR) / "tests/summariser/golden" / name;
  // EXPECT_TRUE does not return, so a missing golden file marks the test failed and the caller
  // still gets an empty string.
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  return file_text(path);
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only the pair CR LF ends a line; a lone CR or LF stays in its text. "a\r\n\r\nb" gives "a", ""
  // and "b".
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t characters(const std::string& utf8) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: E2 96 A0 adds one.
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

namespace {

// Bytes as a failure shows them: printable ASCII as it is, every other byte as \xNN.
std::string visible(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // The backslash is escaped too, as \x5C, so an escape in the output cannot be mistaken for
    // text.
    if (value >= 0x20 && value < 0x7f && byte != '\\') {
      out += byte;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
      out += escaped;
    }
  }
  return out;
}

}  // namespace

::testing::AssertionResult same_bytes(const char* actual_expression,
                                      const char* expected_expression, const std::string& actual,
                                      const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // With both ends given, the search stops at the shorter text; when one text begins the other,
  // the difference is at the shorter one's size.
  const auto [differs, unused] =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(differs - actual.begin());
  // A difference at byte 100 shows bytes 80 to 139 of each text, one at byte 5 starts from 0.
  const std::size_t from = at < 20 ? 0 : at - 20;
  const auto around = [from](const char* expression, std::string_view text) {
    return std::string("\n  ") + expression + " from byte " + std::to_string(from) + ": \"" +
           visible(text.substr(std::min(from, text.size()), 60)) + "\"";
  };
  return ::testing::AssertionFailure()
         << actual_expression << " and " << expected_expression << " differ first at byte " << at
         << " (from 0); their sizes are " << actual.size() << " and " << expected.size()
         << around(actual_expression, actual) << around(expected_expression, expected);
}

std::string manual_page_literal(const std::string& line) {
  std::string text = std::regex_replace(line, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\\(aq)"), "'");
  text = std::regex_replace(text, std::regex(R"(\\\(dq)"), "\"");
  // Undone last, so that the backslash it yields is not taken for the start of another escape:
  // "\e-" becomes "\-", not "-".
  return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

std::vector<std::string> quoted_in_the_documents() {
  std::vector<std::string> quoted;
  bool literal = false, in_block = false;
  for (const std::string& line : lines_of(read_source_file("docs/bwlogsum.1"))) {
    if (line == ".nf" || line == ".fi") {
      literal = line == ".nf";
      in_block = false;
    } else if (literal) {
      const std::string text = manual_page_literal(line);
      // in_block is false for a block's first line, which therefore never joins the block before
      // it.
      if (in_block && text.starts_with("  ")) {
        quoted.back() += " " + text.substr(text.find_first_not_of(' '));
      } else {
        quoted.push_back(text);
      }
      in_block = true;
    }
  }
  for (const std::string& line : lines_of(read_source_file("README.md"))) {
    if (line.starts_with("    ")) quoted.push_back(line.substr(4));
  }
  return quoted;
}

std::vector<std::string> readme_blocks() {
  std::vector<std::string> blocks;
  bool in_block = false;
  for (const std::string& line : lines_of(read_source_file("README.md"))) {
    const bool literal = line.starts_with("    ");
    // Only the step from unindented to indented opens a block, so an empty line without the indent
    // splits one in two.
    if (literal && !in_block) blocks.emplace_back();
    if (literal) blocks.back() += line.substr(4) + "\n";
    in_block = literal;
  }
  return blocks;
}

std::vector<std::string> manual_page_blocks() {
  std::vector<std::string> blocks;
  bool literal = false;
  for (const std::string& line : lines_of(read_source_file("docs/bwlogsum.1"))) {
    if (line == ".nf" || line == ".fi") {
      literal = line == ".nf";
      if (literal) blocks.emplace_back();
    } else if (literal) {
      // Continuation lines stay separate here, with their indent, unlike in
      // quoted_in_the_documents.
      blocks.back() += manual_page_literal(line) + "\n";
    }
  }
  return blocks;
}

}  // namespace bw::testing
