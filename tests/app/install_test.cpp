// The program as a user gets it: `cmake --install` into a scratch prefix, the manual page as
// man shows it, and the Debian package from cpack unpacked into a scratch root and run there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "process.h"
#include "std_regex.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// The build tree is taken to be the directory that holds the tested executable. Both cmake
// --install and the lookup of CPackConfig.cmake start from it, so the program has to be built at
// the top of that tree.
const fs::path kBuildDir = fs::path(BWLOGSUM_EXE).parent_path();
const fs::path kSourceDir = BWLOGSUM_SOURCE_DIR;

// Reads the bytes as they are, so carriage returns count in comparisons. A file that cannot be
// opened gives an empty string and no failure here.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes one shell word of any text. Single quotes protect everything but a single quote, which
// closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Shell {
  // Stays -1 when the command could not be started.
  int status = -1;
  std::string output;  // standard output and standard error together
};

// The parentheses run the command in a subshell, so that 2>&1 covers all its parts. A redirection
// written inside the command still takes precedence, which the manual page tests rely on.
Shell shell(const std::string& command) {
  Shell result;
  FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  // The pipe is read to its end before pclose waits for the command, which could otherwise block
  // on a full pipe.
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  // Only a normal exit has an exit code. Any other end gives -1, which fails a check against 0.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Counts code points by leaving out UTF-8 continuation bytes, whose top two bits are 10. The
// bullet U+25A0 is E2 96 A0: only E2 counts, so the result is 1.
std::size_t characters(const std::string& utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
  return count;
}

// A sysop's morning run of an installed program on the sample log: report to the printer,
// whose port is a file, and the log archived under the day before.
void expect_morning_run(const fs::path& program) {
  ScratchDir board;
  board.write("BW.LOG", file_text(kSourceDir / "samples/BW.LOG"));
  board.write("printer", "");
  RunOptions options;
  options.program = program.string();
  // The archive's name depends on this date: a run on 15 June 1991 files the log under 14 June, as
  // BW140691.LOG.
  options.fake_time = "1991-06-15 06:15:00";
  options.environment = {{"BWLOGSUM_LPT1", (board / "printer").string()}};
  const ProgramRun run = run_program(board.path(), options);
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  // The whole directory is compared, so a BW.LOG left in place or a stray extra file fails too.
  EXPECT_EQ(board.names(), (std::vector<std::string>{"BW140691.LOG", "printer"}));
  EXPECT_EQ(board.read("printer"),
            file_text(kSourceDir / "tests/summariser/golden/worked_example.txt"));
  EXPECT_NE(run.output.find("\u25A0 Renaming log file... done!"), std::string::npos) << run.output;
}

// Skipping in SetUp keeps the test bodies from running, since the morning run needs a faked clock.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

TEST_F(Installed, CmakeInstallPutsTheProgramAndItsManualPageUnderThePrefix) {
  ScratchDir prefix;
  const Shell install =
      shell("cmake --install " + quote(kBuildDir.string()) + " --prefix " + quote(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.output;

  const fs::path program = prefix / "bin/bwlogsum";
  ASSERT_TRUE(fs::is_regular_file(program)) << install.output;
  // Users other than the one who installed the program must be able to run it.
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
  EXPECT_EQ(file_text(prefix / "share/man/man1/bwlogsum.1"),
            file_text(kSourceDir / "docs/bwlogsum.1"));
  expect_morning_run(program);
}

TEST_F(Installed, DebianPackageUnpacksAndRuns) {
  // Checked here and not in the fixture, so the plain install is still tested where the Debian
  // tools are absent.
  for (const char* tool : {"cpack", "dpkg-deb", "dpkg"}) {
    if (!have_command(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  ScratchDir packages;
  const Shell pack = shell("cpack --config " + quote((kBuildDir / "CPackConfig.cmake").string()) +
                           " -B " + quote(packages.path()));
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::vector<fs::path> debs;
  for (const auto& entry : fs::directory_iterator(packages.path())) {
    if (entry.path().extension() == ".deb") debs.push_back(entry.path());
  }
  // Exactly one package must come out, which also makes debs[0] below valid.
  ASSERT_EQ(debs.size(), 1u) << pack.output;
  const std::string deb = quote(debs[0].string());

  const Shell fields = shell("dpkg-deb -f " + deb + " Package Section Maintainer Depends");
  ASSERT_EQ(fields.status, 0) << fields.output;
  EXPECT_NE(fields.output.find("Package: bwlogsum\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Section: utils\n"), std::string::npos) << fields.output;
  // A dot does not match a line break, so the pattern must be met within a single field.
  EXPECT_TRUE(std::regex_search(fields.output, std::regex("Maintainer: .*<.+@.+>")))
      << fields.output;
  EXPECT_TRUE(std::regex_search(fields.output, std::regex("Depends: .*libc6"))) << fields.output;

  ScratchDir root;
  // dpkg -x only extracts the files; it registers nothing on the system and runs no package
  // scripts.
  const Shell unpack = shell("dpkg -x " + deb + " " + quote(root.path()));
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  EXPECT_TRUE(fs::is_regular_file(root / "usr/share/man/man1/bwlogsum.1"));
  ASSERT_TRUE(fs::is_regular_file(root / "usr/bin/bwlogsum"));
  expect_morning_run(root / "usr/bin/bwlogsum");
}

// The manual page source, and the page as man renders it at 80 columns.
class ManualPage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_command("man")) GTEST_SKIP() << "man is not installed";
  }
  const fs::path page = kSourceDir / "docs/bwlogsum.1";
};

TEST_F(ManualPage, RendersWithoutWarningsWithinEightyColumns) {
  // A plain C locale renders in ASCII, where the message bullet needs its stand-in.
  for (const std::string locale : {"C", "C.UTF-8"}) {
    ScratchDir out;
    const std::string environment = "LC_ALL=" + locale + " MANWIDTH=80 ";
    // The rendered page is thrown away and standard error goes to a file, so the check below sees
    // the warnings alone. With -l, man reads the given file, so the page need not be installed.
    const Shell render = shell(environment + "man --warnings -l " + quote(page.string()) +
                               " >/dev/null 2>" + quote((out / "warnings").string()));
    EXPECT_EQ(render.status, 0) << locale << ": " << render.output;
    EXPECT_EQ(out.read("warnings"), "") << locale;

    // A second run keeps the page and drops the warnings, so only page text is measured.
    const Shell text = shell(environment + "man -l " + quote(page.string()) + " 2>/dev/null");
    ASSERT_EQ(text.status, 0) << locale << ": " << text.output;
    for (const std::string& line : lines_of(text.output)) {
      EXPECT_LE(characters(line), 80u) << locale << ": [" << line << "]";
    }
  }
}

// Every number the error line can show has its entry, and no other number has one.
TEST_F(ManualPage, ExplainsEveryErrorNumber) {
  const Shell text =
      shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + quote(page.string()) + " 2>/dev/null");
  ASSERT_EQ(text.status, 0) << text.output;
  const auto lines = lines_of(text.output);
  const auto begin = std::find(lines.begin(), lines.end(), "DIAGNOSTICS");
  const auto end = std::find(lines.begin(), lines.end(), "EXAMPLES");
  // The loop below walks from begin to end, so both headings must exist and stand in this order.
  ASSERT_TRUE(begin != lines.end() && end != lines.end() && begin < end) << text.output;

  std::set<int> explained;
  // A number at the tag indent, and its meaning from the paragraph indent on.
  const std::regex entry("( {7})(\\d+)( +)\\S.*");
  std::string diagnostics;
  for (auto line = begin; line != end; ++line) {
    std::smatch match;
    // The three widths must add up to the paragraph indent: 7 + 2 + 5 for a two-digit number, 7 +
    // 1 + 6 for a single digit. A wrapped sentence that happens to start with "61 " gives 7 + 2 +
    // 1 = 10 and is passed over.
    if (std::regex_match(*line, match, entry) &&
        match.length(1) + match.length(2) + match.length(3) == 14) {
      explained.insert(std::stoi(match[2]));
    }
    diagnostics += *line + "\n";
  }
  // A change to the numbers shown needs both this set and the page's entries updated.
  const std::set<int> shown = {5,  6,  7,  14, 24, 27, 51, 53, 54, 57, 58,
                               61, 64, 67, 68, 70, 71, 72, 74, 75, 76};
  EXPECT_EQ(explained, shown) << diagnostics;
  // Line breaks and indents become single blanks, so a phrase that man wrapped is still found.
  const std::string flowing = std::regex_replace(diagnostics, std::regex("\\s+"), " ");
  // These numbers are missing from the set above, so they may appear in running text but not as
  // entries.
  for (const char* never : {"52 (", "55 (", "62 ("}) {
    EXPECT_NE(flowing.find(never), std::string::npos) << never << " is named as never met";
  }
}

// The README shows the same examples as the manual page.
TEST(Documentation, ReadmeHoldsTheManualPageExamples) {
  const auto source = lines_of(file_text(kSourceDir / "docs/bwlogsum.1"));
  const std::string readme = file_text(kSourceDir / "README.md");
  const auto examples = std::find(source.begin(), source.end(), ".SH EXAMPLES");
  ASSERT_NE(examples, source.end());
  int commands = 0;
  bool literal = false;
  for (auto line = examples; line != source.end() && *line != ".SH SEE ALSO"; ++line) {
    // The .nf and .fi requests switch literal text on and off and are not compared themselves.
    if (*line == ".nf" || *line == ".fi") {
      literal = *line == ".nf";
    } else if (literal) {
      ++commands;
      // The README must hold the source line unchanged, indented by four blanks and with nothing
      // after it.
      EXPECT_NE(readme.find("    " + *line + "\n"), std::string::npos) << *line;
    }
  }
  // Without this, a section with no literal lines would pass with nothing compared.
  EXPECT_GT(commands, 0);
}

}  // namespace
}  // namespace bw::testing
