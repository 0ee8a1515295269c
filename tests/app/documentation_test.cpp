// The documents a user reads: the manual page as man renders it, its list of errors against the
// program's, and the README's examples against the page's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "base/failure.h"
#include "process.h"
#include "shell.h"
#include "std_regex.h"
#include "texts.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// The manual page source, and the page as man renders it at 80 columns.
class ManualPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_command("man")) GTEST_SKIP() << "man is not installed";
  }
  const fs::path page = source_path("docs/bwlogsum.1");

  // The DIAGNOSTICS section as man renders it at 80 columns, from its heading up to the next
  // heading (the next line that is not indented); empty when there is none.
  std::vector<std::string> diagnostics() const {
    const ShellRun text =
        shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + quoted(page.string()) + " 2>/dev/null");
    EXPECT_EQ(text.status, 0) << text.output;
    const auto lines = lines_of(text.output);
    const auto begin = std::find(lines.begin(), lines.end(), "DIAGNOSTICS");
    if (begin == lines.end()) return {};
    const auto end = std::find_if(begin + 1, lines.end(), [](const std::string& line) {
      return !line.empty() && line[0] != ' ';
    });
    return {begin, end};
  }
};

TEST_F(ManualPage, RendersWithoutWarningsWithinEightyColumns) {
  // A plain C locale renders in ASCII, where the message bullet needs its stand-in.
  for (const std::string locale : {"C", "C.UTF-8"}) {
    ScratchDir out;
    const std::string environment = "LC_ALL=" + locale + " MANWIDTH=80 ";
    const ShellRun render = shell(environment + "man --warnings -l " + quoted(page.string()) +
                                  " >/dev/null 2>" + quoted((out / "warnings").string()));
    EXPECT_EQ(render.status, 0) << locale << ": " << render.output;
    EXPECT_EQ(out.read("warnings"), "") << locale;

    const ShellRun text = shell(environment + "man -l " + quoted(page.string()) + " 2>/dev/null");
    EXPECT_EQ(text.status, 0) << locale << ": " << text.output;
    for (const std::string& line : lines_of(text.output)) {
      EXPECT_LE(characters(line), 80u) << locale << ": [" << line << "]";
    }
  }
}

// Every number the error line can show has its entry, and no other number has one.
TEST_F(ManualPage, ExplainsEveryErrorNumber) {
  const std::vector<std::string> section = diagnostics();
  ASSERT_FALSE(section.empty());
  const auto begin = section.begin();
  const auto end = section.end();

  std::set<int> explained;
  // A number at the tag indent, and its meaning from the paragraph indent on.
  const std::regex entry("( {7})(\\d+)( +)\\S.*");
  std::string diagnostics;
  for (auto line = begin; line != end; ++line) {
    std::smatch match;
    if (std::regex_match(*line, match, entry) &&
        match.length(1) + match.length(2) + match.length(3) == 14) {
      explained.insert(std::stoi(match[2]));
    }
    diagnostics += *line + "\n";
  }
  const std::set<int> shown = {5,  6,  7,  14, 24, 27, 51, 53, 54, 57, 58,
                               61, 64, 67, 68, 70, 71, 72, 74, 75, 76};
  EXPECT_EQ(explained, shown) << diagnostics;
  const std::string flowing = std::regex_replace(diagnostics, std::regex("\\s+"), " ");
  for (const char* never : {"52 (", "55 (", "62 ("}) {
    EXPECT_NE(flowing.find(never), std::string::npos) << never << " is named as never met";
  }
}

// Each error entry begins with the meaning the program tells on standard error, and the
// numbers that never occur are named with theirs.
TEST_F(ManualPage, GivesTheMeaningsTheProgramTells) {
  const std::vector<std::string> section = diagnostics();
  ASSERT_FALSE(section.empty());
  const auto begin = section.begin();
  const auto end = section.end();
  std::map<int, std::string> entries;  // number: the first line of its paragraph
  std::string flowing;
  const std::regex entry(" {7}(\\d+) +(\\S.*)");
  for (auto line = begin; line != end; ++line) {
    std::smatch match;
    if (std::regex_match(*line, match, entry)) entries[std::stoi(match[1])] = match[2];
    flowing += *line + " ";
  }
  flowing = std::regex_replace(flowing, std::regex("\\s+"), " ");
  ASSERT_FALSE(entries.empty());
  for (const ErrorMeaning& meaning : error_meanings()) {
    std::string said(meaning.meaning);
    const auto found = entries.find(meaning.number);
    if (found == entries.end()) {
      EXPECT_NE(flowing.find(std::to_string(meaning.number) + " (" + said + ")"), std::string::npos)
          << meaning.number << " " << said;
      continue;
    }
    said[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])));
    // The renderer may widen the blanks of a justified line.
    const std::string first = std::regex_replace(found->second, std::regex(" +"), " ");
    EXPECT_TRUE(first.starts_with(said + ":")) << meaning.number << ": " << found->second;
    entries.erase(found);
  }
  EXPECT_TRUE(entries.empty()) << entries.begin()->first << " has no meaning in the program";
}

// Every option that the usage lists has its entry in the manual page's OPTIONS, and its row in
// the README's table of options, in each of its spellings.
TEST_F(ManualPage, DescribesEveryOptionOfTheUsage) {
  const ShellRun usage = shell(quoted(BWLOGSUM_EXE) + " --help");
  ASSERT_EQ(usage.status, 0) << usage.output;
  const ShellRun text =
      shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + quoted(page.string()) + " 2>/dev/null");
  ASSERT_EQ(text.status, 0) << text.output;
  const auto lines = lines_of(text.output);
  const auto begin = std::find(lines.begin(), lines.end(), "OPTIONS");
  ASSERT_NE(begin, lines.end());
  // An entry's tag stands at the indent of seven blanks.
  std::set<std::string> tagged;
  const std::regex option("-[-a-z]+");
  for (auto line = begin + 1; line != lines.end() && !line->starts_with("DEVICES"); ++line) {
    if (!line->starts_with("       -")) continue;
    for (std::sregex_iterator it(line->begin(), line->end(), option), end; it != end; ++it) {
      tagged.insert(it->str());
    }
  }
  const std::string readme = read_source_file("README.md");
  int options = 0;
  bool listed = false;
  for (const std::string& line : lines_of(usage.output)) {
    if (line.starts_with("Options")) listed = true;
    if (!listed || !line.starts_with("  -")) continue;
    if (line.empty()) break;
    const std::string names = line.substr(2, line.find("  ", 2) - 2);  // "-q, --quiet"
    for (std::sregex_iterator it(names.begin(), names.end(), option), end; it != end; ++it) {
      ++options;
      EXPECT_TRUE(tagged.count(it->str())) << it->str() << " has no entry in OPTIONS";
      EXPECT_NE(readme.find("`" + it->str()), std::string::npos) << it->str() << " in the README";
    }
  }
  EXPECT_GE(options, 6);
}

// The README shows the same examples as the manual page.
TEST(Documentation, ReadmeHoldsTheManualPageExamples) {
  const auto source = lines_of(read_source_file("docs/bwlogsum.1"));
  const std::string readme = read_source_file("README.md");
  const auto examples = std::find(source.begin(), source.end(), ".SH EXAMPLES");
  ASSERT_NE(examples, source.end());
  int commands = 0;
  bool literal = false;
  for (auto line = examples + 1; line != source.end() && !line->starts_with(".SH "); ++line) {
    if (*line == ".nf" || *line == ".fi") {
      literal = *line == ".nf";
    } else if (literal) {
      ++commands;
      const std::string command = manual_page_literal(*line);
      EXPECT_NE(readme.find("    " + command + "\n"), std::string::npos) << command;
    }
  }
  EXPECT_GT(commands, 0);
}

// The README's copy-paste block installs its packages as it stands: as root without sudo, which a
// root shell need not have, and through sudo otherwise. Its first lines run with stand-ins for
// id, sudo and apt-get, and nothing else on the PATH.
TEST(Documentation, TheReadmeBlockInstallsAsRootOrThroughSudo) {
  const auto lines = lines_of(read_source_file("README.md"));
  const auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("    sudo=");
  });
  ASSERT_NE(start, lines.end());
  ASSERT_NE(start + 1, lines.end());
  const std::string block = start->substr(4) + "\n" + (start + 1)->substr(4) + "\n";
  ASSERT_NE(block.find("apt-get install"), std::string::npos) << block;
  const std::string packages = block.substr(block.find("apt-get install") + 16);
  for (const std::string user : {"0", "1000"}) {
    SCOPED_TRACE("user " + user);
    ScratchDir stubs;
    const auto stub = [&](const std::string& name, const std::string& body) {
      stubs.write(name, "#!/bin/sh\n" + body);
      fs::permissions(stubs / name, fs::perms::owner_all);
    };
    stub("id", "echo " + user + "\n");
    stub("apt-get", "echo \"apt-get $*\" >> " + quoted((stubs / "calls").string()) + "\n");
    if (user != "0") {
      stub("sudo", "echo sudo >> " + quoted((stubs / "calls").string()) + "\nexec \"$@\"\n");
    }
    const ShellRun run = shell("PATH=" + quoted(stubs.path().string()) + "\n" + block);
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string as = user == "0" ? "" : "sudo\n";
    EXPECT_EQ(stubs.read("calls"), as + "apt-get update\n" + as + "apt-get install " + packages);
  }
}

}  // namespace
}  // namespace bw::testing
