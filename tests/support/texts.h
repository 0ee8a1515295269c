#pragma once
// Texts as the tests read and compare them: a file's bytes, a golden report, the CR LF lines of
// a report, the characters of UTF-8 text, large texts compared.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace bw::testing {

// A file's bytes; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

// A report of tests/summariser/golden/, byte for byte; the test fails when it is not there.
std::string golden(const std::string& name);

// The lines of a report or of printed bytes, without their CR LF; the last one may lack it, and
// nothing after the last CR LF is no line.
std::vector<std::string> crlf_lines(const std::string& text);

// The characters of UTF-8 text, which is the columns it takes on a terminal.
std::size_t characters(const std::string& utf8);

// For EXPECT_PRED_FORMAT2: whether two texts hold the same bytes. A failure tells their sizes
// and the first byte where they differ, with a few bytes of each around it, instead of a diff
// of what may be megabytes.
::testing::AssertionResult same_bytes(const char* actual_expression,
                                      const char* expected_expression, const std::string& actual,
                                      const std::string& expected);

// The lines that the manual page and the README quote as the program's own: the manual page's
// literal lines, its escapes undone, a line that begins with two blanks joined to the one above
// it (the page breaks a long line so to fit its width), and the README's indented lines.
std::vector<std::string> quoted_in_the_documents();

// A literal line of the manual page as man shows it: the page's escapes for the characters of
// a command line (\-, \(aq, \(dq, \e) undone.
std::string manual_page_literal(const std::string& line);

// The literal blocks of the README (runs of lines indented by four blanks) and of the manual page
// (its lines from .nf to .fi, as manual_page_literal reads them): each block's lines, without the
// README's indent, each ended by "\n".
std::vector<std::string> readme_blocks();
std::vector<std::string> manual_page_blocks();

}  // namespace bw::testing
