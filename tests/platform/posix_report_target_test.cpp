#include "platform/posix_report_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "process.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Cases run in rooms of one scratch directory, each the current directory in its turn.
class ReportTargetTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::current_path(previous_); }
  testing::ScratchDir scratch_;
  fs::path previous_ = fs::current_path();
};

// Each case opens a target, writes "new" to what it opened and closes it; then every entry of
// the directory must be as the case says.
TEST_F(ReportTargetTest, TheLogAndTheArchivesAreNeverOpenedAndUntrustedLinksNeverFollowed) {
  enum Outcome { opened, refused, failed };
  const auto foreign_link = [](const char* target, const char* link) {
    fs::create_symlink(target, link);
    return ::lchown(link, kNobody, kNobody) == 0;
  };
  const struct Case {
    const char* what;
    std::function<bool()> arrange;  // false: this machine cannot set the case up
    std::string path;
    int flags;
    bool create_or_empty;
    Outcome outcome;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"a new file", [] { return true; }, "day.txt", O_WRONLY, true, opened, {{"day.txt", "new"}}},
      {"an existing file is emptied",
       [] {
         put("day.txt", "an older, longer report");
         return true;
       },
       "day.txt",
       O_WRONLY,
       true,
       opened,
       {{"day.txt", "new"}}},
      {"a capture file is appended to",
       [] {
         put("lpt.txt", "earlier ");
         return true;
       },
       "lpt.txt",
       O_WRONLY | O_APPEND,
       false,
       opened,
       {{"lpt.txt", "earlier new"}}},
      {"a capture file that does not exist is not made",
       [] { return true; },
       "lpt.txt",
       O_WRONLY | O_APPEND,
       false,
       failed,
       {}},
      {"the log",
       [] {
         put("BW.LOG", "log");
         return true;
       },
       "BW.LOG",
       O_WRONLY,
       true,
       refused,
       {{"BW.LOG", "log"}}},
      {"the log in another letter case, by another path",
       [] {
         put("bw.log", "log");
         return true;
       },
       "./bw.log",
       O_WRONLY | O_APPEND,
       false,
       refused,
       {{"bw.log", "log"}}},
      {"a hard link to the log from another directory",
       [] {
         put("BW.LOG", "log");
         fs::create_directory("sub");
         fs::create_hard_link("BW.LOG", "sub/day.txt");
         return true;
       },
       "sub/day.txt",
       O_WRONLY,
       true,
       refused,
       {{"BW.LOG", "log"}, {"sub", "(dir)"}, {"sub/day.txt", "log"}}},
      {"a hard link to an archive",
       [] {
         put("Bw130691.Log", "older");
         fs::create_hard_link("Bw130691.Log", "day.txt");
         return true;
       },
       "day.txt",
       O_WRONLY,
       true,
       refused,
       {{"Bw130691.Log", "older"}, {"day.txt", "older"}}},
      {"a chain of own links to the log",
       [] {
         put("BW.LOG", "log");
         fs::create_symlink("b", "a");
         fs::create_symlink("BW.LOG", "b");
         return true;
       },
       "a",
       O_WRONLY,
       true,
       refused,
       {{"BW.LOG", "log"}, {"a", "-> b"}, {"b", "-> BW.LOG"}}},
      {"a file of the archive's name elsewhere",
       [] {
         fs::create_directory("old");
         put("old/bw010191.log", "older");
         return true;
       },
       "old/bw010191.log",
       O_WRONLY,
       true,
       refused,
       {{"old", "(dir)"}, {"old/bw010191.log", "older"}}},
      {"a link to a file of the archive's name elsewhere",
       [] {
         fs::create_directory("old");
         put("old/BW010191.LOG", "older");
         fs::create_symlink("old/BW010191.LOG", "day.txt");
         return true;
       },
       "day.txt",
       O_WRONLY,
       true,
       refused,
       {{"old", "(dir)"}, {"old/BW010191.LOG", "older"}, {"day.txt", "-> old/BW010191.LOG"}}},
      {"the archive's name before the archive exists",
       [] { return true; },
       "BW140691.LOG",
       O_WRONLY,
       true,
       opened,
       {{"BW140691.LOG", "new"}}},
      {"an own link that leads nowhere yet",
       [] {
         fs::create_symlink("made.txt", "day.txt");
         return true;
       },
       "day.txt",
       O_WRONLY,
       true,
       opened,
       {{"day.txt", "-> made.txt"}, {"made.txt", "new"}}},
      {"a relative link stands in its own directory",
       [] {
         fs::create_directory("sub");
         put("sub/day.txt", "older");
         put("day.txt", "not this one");
         fs::create_symlink("day.txt", "sub/link");
         return true;
       },
       "sub/link",
       O_WRONLY,
       true,
       opened,
       {{"day.txt", "not this one"},
        {"sub", "(dir)"},
        {"sub/day.txt", "new"},
        {"sub/link", "-> day.txt"}}},
      {"a link of another user",
       [&] {
         put("day.txt", "theirs");
         return foreign_link("day.txt", "link");
       },
       "link",
       O_WRONLY,
       true,
       refused,
       {{"day.txt", "theirs"}, {"link", "-> day.txt"}}},
      {"an own link to a link of another user",
       [&] {
         put("day.txt", "theirs");
         fs::create_symlink("link", "own");
         return foreign_link("day.txt", "link");
       },
       "own",
       O_WRONLY,
       true,
       refused,
       {{"day.txt", "theirs"}, {"link", "-> day.txt"}, {"own", "-> link"}}},
      {"links in a loop",
       [] {
         fs::create_symlink("b", "a");
         fs::create_symlink("a", "b");
         return true;
       },
       "a",
       O_WRONLY,
       true,
       failed,
       {{"a", "-> b"}, {"b", "-> a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path room = scratch_ / std::to_string(&c - cases);
    fs::create_directory(room);
    fs::current_path(room);
    if (!c.arrange()) {
      std::printf("[ skipped  ] %s: needs root to make a link of another user\n", c.what);
      continue;
    }
    const ReportTarget target = open_report_target(c.path, c.flags, c.create_or_empty);
    const Outcome outcome = target.fd >= 0 ? opened : target.refusal.failed ? refused : failed;
    EXPECT_EQ(outcome, c.outcome) << "error " << target.error << ", system "
                                  << target.refusal.system_code;
    if (outcome == refused) {
      EXPECT_EQ(target.refusal.system_code, system_code::access_denied);
    }
    if (target.fd >= 0) {
      EXPECT_EQ(::write(target.fd, "new", 3), 3);
      ::close(target.fd);
    }
    EXPECT_EQ(testing::entries_below("."), c.after);
  }
}

}  // namespace
}  // namespace bw::platform
