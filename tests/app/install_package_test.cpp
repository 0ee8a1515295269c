// The program as a user gets it: `cmake --install` into a scratch prefix, and the Debian
// package from cpack, checked by lintian and unpacked into a scratch root and run there; the
// hardening of the program packed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "process.h"
#include "sample_runs.h"
#include "shell.h"
#include "std_regex.h"
#include "texts.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kBuildDir = fs::path(BWLOGSUM_EXE).parent_path();

// A sysop's morning run of an installed program on the sample log: report to the printer,
// whose port is a file, and the log archived under the day before.
void expect_morning_run(const fs::path& program) {
  ScratchDir board;
  board.write("BW.LOG", kSampleLog);
  board.write("printer", "");
  RunOptions options;
  options.program = program.string();
  options.fake_time = "1991-06-15 06:15:00";
  options.environment = {{"BWLOGSUM_LPT1", (board / "printer").string()}};
  const ProgramRun run = run_program(board.path(), options);
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(board.names(), (std::vector<std::string>{"BW140691.LOG", "printer"}));
  EXPECT_EQ(board.read("printer"), kSampleReport);
  EXPECT_NE(run.output.find("\u25A0 Renaming log file... done!"), std::string::npos) << run.output;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

TEST_F(Installed, CmakeInstallPutsTheProgramAndItsManualPageUnderThePrefix) {
  ScratchDir prefix;
  const ShellRun install =
      shell("cmake --install " + quoted(kBuildDir.string()) + " --prefix " + quoted(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.output;
  // Only these two: the files made for the Debian package stay out of a plain install.
  std::set<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(prefix.path())) {
    if (!entry.is_directory()) installed.insert(fs::relative(entry.path(), prefix.path()));
  }
  EXPECT_EQ(installed, (std::set<std::string>{"bin/bwlogsum", "share/man/man1/bwlogsum.1"}));

  const fs::path program = prefix / "bin/bwlogsum";
  ASSERT_TRUE(fs::is_regular_file(program)) << install.output;
  EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
  EXPECT_EQ(file_text(prefix / "share/man/man1/bwlogsum.1"), read_source_file("docs/bwlogsum.1"));
  expect_morning_run(program);
}

// The .deb that cpack makes of the build, in a scratch directory of the test's own.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg", "gzip"}) {
      if (!have_command(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const ShellRun pack =
        shell("cpack --config " + quoted((kBuildDir / "CPackConfig.cmake").string()) + " -B " +
              quoted(packages_.path()));
    ASSERT_EQ(pack.status, 0) << pack.output;
    std::vector<fs::path> debs;
    for (const auto& entry : fs::directory_iterator(packages_.path())) {
      if (entry.path().extension() == ".deb") debs.push_back(entry.path());
    }
    ASSERT_EQ(debs.size(), 1u) << pack.output;
    deb_ = quoted(debs[0].string());
  }

  // The package's files, unpacked as dpkg would install them.
  void unpack() {
    const ShellRun unpacked = shell("dpkg -x " + deb_ + " " + quoted(root_.path()));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  }
  std::string gunzipped(const std::string& file) {
    const ShellRun text = shell("gzip -dc " + quoted((root_ / file).string()));
    EXPECT_EQ(text.status, 0) << file << ": " << text.output;
    return text.output;
  }

  ScratchDir packages_;
  ScratchDir root_;
  std::string deb_;  // quoted for the shell
};

TEST_F(DebianPackage, UnpacksAndRuns) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const ShellRun fields = shell("dpkg-deb -f " + deb_ + " Package Section Maintainer Depends");
  ASSERT_EQ(fields.status, 0) << fields.output;
  EXPECT_NE(fields.output.find("Package: bwlogsum\n"), std::string::npos) << fields.output;
  EXPECT_NE(fields.output.find("Section: utils\n"), std::string::npos) << fields.output;
  EXPECT_TRUE(std::regex_search(fields.output, std::regex("Maintainer: .*<.+@.+>")))
      << fields.output;
  EXPECT_TRUE(std::regex_search(fields.output, std::regex("Depends: .*libc6"))) << fields.output;

  ASSERT_NO_FATAL_FAILURE(unpack());
  ASSERT_TRUE(fs::is_regular_file(root_ / "usr/bin/bwlogsum"));
  expect_morning_run(root_ / "usr/bin/bwlogsum");
}

// The files Debian asks of a package say what the source says.
TEST_F(DebianPackage, HoldsTheManualPageTheLicenceAndAChangelogOfItsVersion) {
  ASSERT_NO_FATAL_FAILURE(unpack());
  EXPECT_FALSE(fs::exists(root_ / "usr/share/man/man1/bwlogsum.1"));
  EXPECT_EQ(gunzipped("usr/share/man/man1/bwlogsum.1.gz"), read_source_file("docs/bwlogsum.1"));

  // The copyright file's licence paragraph, read back as the machine-readable format writes
  // it (each line after a blank, an empty line as " ."), is the licence's terms.
  const std::string licence = read_source_file("LICENSE");
  const auto copyright = lines_of(file_text(root_ / "usr/share/doc/bwlogsum/copyright"));
  ASSERT_FALSE(copyright.empty());
  EXPECT_EQ(copyright[0],
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  std::smatch holder;
  ASSERT_TRUE(std::regex_search(licence, holder, std::regex("Copyright \\(c\\) (.+)")));
  EXPECT_NE(std::find(copyright.begin(), copyright.end(), "Copyright: " + holder[1].str()),
            copyright.end());
  auto line = std::find(copyright.begin(), copyright.end(), "License: Expat");
  ASSERT_NE(line, copyright.end());
  std::string terms;
  for (++line; line != copyright.end() && line->starts_with(" "); ++line) {
    terms += (*line == " ." ? "" : line->substr(1)) + "\n";
  }
  EXPECT_EQ(terms, licence.substr(licence.find("Permission is hereby granted")));

  // The newest entry is of the version packed.
  const ShellRun version = shell("dpkg-deb -f " + deb_ + " Version");
  ASSERT_EQ(version.status, 0) << version.output;
  const std::string changelog = gunzipped("usr/share/doc/bwlogsum/changelog.gz");
  EXPECT_EQ(changelog.substr(0, changelog.find(')') + 1),
            "bwlogsum (" + version.output.substr(0, version.output.find('\n')) + ")")
      << changelog;
}

// The package for lintian: without lintian, nothing is packed.
class LintedDebianPackage : public DebianPackage {
 protected:
  void SetUp() override {
    if (!have_command("lintian")) {
      GTEST_SKIP() << "lintian is not installed (tools/run-tests installs it when run as root)";
    }
    DebianPackage::SetUp();
  }
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(__clang__)
constexpr bool kClang = true;
#else
constexpr bool kClang = false;
#endif

// The tags that lintian may find in the package, each with why the package is right as it is.
// The program of this test's own build is the one packed, so the test knows how it was built.
std::map<std::string, std::string> argued_tags() {
  std::map<std::string, std::string> argued;
  if (kAddressSanitizer) {
    argued["hardening-no-fortify-functions"] =
        "a sanitizer build leaves the fortified functions out on purpose, so that the "
        "sanitizer reports every overflow itself (cmake/hardening.cmake)";
  } else if (kClang) {
    // TheProgramCarriesDebiansHardening below sees the fortified functions that there are.
    argued["hardening-no-fortify-functions"] =
        "of the functions on lintian's list the program calls snprintf alone, and glibc "
        "fortifies it in C++ only for GCC, which has __va_arg_pack; clang's build has the "
        "fortified memcpy all the same";
  }
  return argued;
}

TEST_F(LintedDebianPackage, FindsNoTagThatIsNotArgued) {
  // It leaves files of its own in its temporary directory, here one the test removes.
  ScratchDir temporary;
  // Every tag down to the informational and pedantic ones; the tags are judged here, so the
  // status only tells whether lintian ran.
  const ShellRun lint =
      shell("TMPDIR=" + quoted(temporary.path()) + " lintian -I --pedantic --fail-on none " + deb_);
  ASSERT_EQ(lint.status, 0) << lint.output;
  const std::map<std::string, std::string> argued = argued_tags();
  // A finding is a line "X: bwlogsum[ type]: tag [context]"; notes ("N: ") say nothing about
  // the package, and nor does the notice about running as root, which has no letter.
  const std::regex finding("[A-Z]: bwlogsum[^:]*: ([a-z0-9][a-z0-9+.-]*)( .*)?");
  std::string unargued;
  for (const std::string& line : lines_of(lint.output)) {
    if (line.size() < 3 || line[1] != ':' || line[2] != ' ' || line.starts_with("N: ")) continue;
    std::smatch tag;
    if (!std::regex_match(line, tag, finding) || !argued.contains(tag[1].str())) {
      unargued += line + "\n";
    }
  }
  EXPECT_EQ(unargued, "") << lint.output;
}

// The program that is installed and packed carries the hardening of Debian's build tools
// (cmake/hardening.cmake), the stack protector among it, which lintian does not look for.
TEST(Hardening, TheProgramCarriesDebiansHardening) {
  if (!have_command("readelf")) GTEST_SKIP() << "readelf is not installed";
  struct Mark {
    const char* what;
    const char* readelf;  // the option that shows it
    const char* pattern;
    bool present;
  };
  const Mark marks[] = {
      {"immediate binding", "--dynamic", R"(\(FLAGS_1\) +Flags:.* NOW\b)", true},
      {"a position-independent executable", "--dynamic", R"(\(FLAGS_1\) +Flags:.* PIE\b)", true},
      {"relocations made read-only", "--segments", R"(\bGNU_RELRO\b)", true},
      {"the stack protector", "--dyn-syms", R"(\b__stack_chk_fail\b)", true},
      // Left out of a sanitizer build, which reports overflows itself.
      {"fortified functions", "--dyn-syms", R"(\b__[a-z]+_chk@)", !kAddressSanitizer},
      {"a .comment section", "--sections", R"(\] \.comment )", false},
  };
  for (const Mark& mark : marks) {
    SCOPED_TRACE(mark.what);
    const ShellRun shown =
        shell(std::string("readelf -W ") + mark.readelf + " " + quoted(BWLOGSUM_EXE));
    if (shown.status != 0) {
      ADD_FAILURE() << "readelf failed: " << shown.output;
      continue;
    }
    EXPECT_EQ(std::regex_search(shown.output, std::regex(mark.pattern)), mark.present)
        << (mark.present ? "lacks " : "has ") << mark.what << ":\n"
        << shown.output;
  }
}

}  // namespace
}  // namespace bw::testing
