/*
 * Checks which targets open_report_target opens and which it turns down, judging by what is left
 * on disk as well as by the result. Tables of TargetCase go to the fixture's check, which lays out
 * each case in an empty directory, opens the path, writes through the descriptor and compares the
 * whole directory with the expected map. Names, links and paths are relative, so the current
 * directory is state that these steps share. The cases with links of another user are skipped
 * where the process may not change a link's owner.
 */
#include "platform/posix_report_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;

// Serves as user and group id alike; it must differ from the user running the tests, or the links
// would not be foreign.
constexpr uid_t kNobody = 65534;

enum Outcome { opened, refused, failed };
// How the program opens its two kinds of target.
enum Target {
  report_file,   // made when it is missing, emptied when it is not
  capture_file,  // a printer's capture file: appended to, never made
};

// Each case opens a target, writes "new" to what it opened and closes it; then every entry of
// the directory must be as the case says.
struct TargetCase {
  const char* what;
  std::map<std::string, std::string> files;  // put first, with the directories they stand in
  std::function<void()> arrange;             // then any links (and directories) the case needs
  std::string path;
  Target target;
  Outcome outcome;
  // Keyed by path below the room; the value is a file's bytes, "(dir)" for a directory or "-> "
  // and the target for a symlink.
  std::map<std::string, std::string> after;
};

// A symlink that belongs to another user.
void foreign_link(const char* target, const char* link) {
  fs::create_symlink(target, link);
  // lchown changes the link itself; chown would follow it and give away the target, leaving the
  // link our own.
  ASSERT_EQ(::lchown(link, kNobody, kNobody), 0);
}

// Whether this process may give a link away to another user (root may).
bool can_make_foreign_links(const fs::path& dir) {
  // The target need not exist, as only the link's owner is changed. The probe is removed again
  // whatever the answer.
  const fs::path probe = dir / "probe";
  fs::create_symlink("nowhere", probe);
  const bool can = ::lchown(probe.c_str(), kNobody, kNobody) == 0;
  fs::remove(probe);
  return can;
}

// Cases run in rooms of one scratch directory, each the current directory in its turn.
class ReportTargetTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the process has left the last room by the time
  // scratch_ goes.
  void TearDown() override { fs::current_path(previous_); }

  void check(const std::vector<TargetCase>& cases) {
    for (const TargetCase& c : cases) {
      SCOPED_TRACE(c.what);
      // The case's index names its room, so the third case runs in "2". scratch_ has to be an
      // absolute path, because from the second case on the current directory is the room before.
      const fs::path room = scratch_ / std::to_string(&c - cases.data());
      fs::create_directory(room);
      fs::current_path(room);
      for (const auto& [name, bytes] : c.files) {
        if (const fs::path directory = fs::path(name).parent_path(); !directory.empty()) {
          fs::create_directories(directory);
        }
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before arrange links to it.
        std::ofstream(name, std::ios::binary) << bytes;
      }
      // An empty std::function throws when called, and many cases give {} here.
      if (c.arrange) c.arrange();
      const bool report = c.target == report_file;
      const ReportTarget target =
          open_report_target(c.path, report ? O_WRONLY : O_WRONLY | O_APPEND, report);
      // A descriptor counts first; without one, a refusal that is set tells a forbidden target
      // from a plain failure such as a missing capture file or a loop of links.
      const Outcome outcome = target.fd >= 0 ? opened : target.refusal.failed ? refused : failed;
      EXPECT_EQ(outcome, c.outcome)
          << "error " << target.error << ", system " << target.refusal.system_code;
      if (outcome == refused) {
        EXPECT_EQ(target.refusal.system_code, system_code::access_denied);
      }
      if (target.fd >= 0) {
        // The write shows how the file was opened: had "an older, longer report" not been emptied,
        // it would now read "newolder, longer report", while a capture file holding "earlier "
        // must become "earlier new".
        EXPECT_EQ(::write(target.fd, "new", 3), 3);
        ::close(target.fd);
      }
      // Comparing every entry also catches a stray file, a link replaced by a file, or a log that
      // was emptied before the refusal.
      EXPECT_EQ(testing::entries_below("."), c.after);
    }
  }

  testing::ScratchDir scratch_;
  fs::path previous_ = fs::current_path();
};

// A name like an archive's is refused where such a file exists, even in another directory, but is
// opened when nothing has that name yet. Links are judged by where they end, and the log is
// expected to keep its bytes in each refusal.
TEST_F(ReportTargetTest, TheLogAndTheArchivesAreNeverOpenedByAnyWay) {
  check({
      {"a new file", {}, {}, "day.txt", report_file, opened, {{"day.txt", "new"}}},
      {"an existing file is emptied",
       {{"day.txt", "an older, longer report"}},
       {},
       "day.txt",
       report_file,
       opened,
       {{"day.txt", "new"}}},
      {"a capture file is appended to",
       {{"lpt.txt", "earlier "}},
       {},
       "lpt.txt",
       capture_file,
       opened,
       {{"lpt.txt", "earlier new"}}},
      {"a capture file that does not exist is not made",
       {},
       {},
       "lpt.txt",
       capture_file,
       failed,
       {}},
      {"the log", {{"BW.LOG", "log"}}, {}, "BW.LOG", report_file, refused, {{"BW.LOG", "log"}}},
      {"the log in another letter case, by another path",
       {{"bw.log", "log"}},
       {},
       "./bw.log",
       capture_file,
       refused,
       {{"bw.log", "log"}}},
      {"a hard link to the log from another directory",
       {{"BW.LOG", "log"}},
       [] {
         // A hard link has no target to follow and its own name is harmless, so only the identity
         // of the file can show that it is the log.
         fs::create_directory("sub");
         fs::create_hard_link("BW.LOG", "sub/day.txt");
       },
       "sub/day.txt",
       report_file,
       refused,
       {{"BW.LOG", "log"}, {"sub", "(dir)"}, {"sub/day.txt", "log"}}},
      {"a hard link to an archive",
       {{"Bw130691.Log", "older"}},
       [] { fs::create_hard_link("Bw130691.Log", "day.txt"); },
       "day.txt",
       report_file,
       refused,
       {{"Bw130691.Log", "older"}, {"day.txt", "older"}}},
      {"a chain of own links to the log",
       {{"BW.LOG", "log"}},
       [] {
         // Neither "a" nor its direct target "b" looks like the log; it appears only at the second
         // step.
         fs::create_symlink("b", "a");
         fs::create_symlink("BW.LOG", "b");
       },
       "a",
       report_file,
       refused,
       {{"BW.LOG", "log"}, {"a", "-> b"}, {"b", "-> BW.LOG"}}},
      {"a file of the archive's name elsewhere",
       {{"old/bw010191.log", "older"}},
       {},
       "old/bw010191.log",
       report_file,
       refused,
       {{"old", "(dir)"}, {"old/bw010191.log", "older"}}},
      {"a link to a file of the archive's name elsewhere",
       {{"old/BW010191.LOG", "older"}},
       [] { fs::create_symlink("old/BW010191.LOG", "day.txt"); },
       "day.txt",
       report_file,
       refused,
       {{"old", "(dir)"}, {"old/BW010191.LOG", "older"}, {"day.txt", "-> old/BW010191.LOG"}}},
      {"the archive's name before the archive exists",
       {},
       {},
       "BW140691.LOG",
       report_file,
       opened,
       {{"BW140691.LOG", "new"}}},
      {"an own link that leads nowhere yet",
       {},
       [] { fs::create_symlink("made.txt", "day.txt"); },
       "day.txt",
       report_file,
       opened,
       {{"day.txt", "-> made.txt"}, {"made.txt", "new"}}},
      {"a relative link stands in its own directory",
       {{"sub/day.txt", "older"}, {"day.txt", "not this one"}},
       [] { fs::create_symlink("day.txt", "sub/link"); },
       "sub/link",
       report_file,
       opened,
       {{"day.txt", "not this one"},
        {"sub", "(dir)"},
        {"sub/day.txt", "new"},
        {"sub/link", "-> day.txt"}}},
      {"links in a loop",
       {},
       [] {
         // No file is ever reached, so the expected outcome is failed and not refused, with both
         // links left in place.
         fs::create_symlink("b", "a");
         fs::create_symlink("a", "b");
       },
       "a",
       report_file,
       failed,
       {{"a", "-> b"}, {"b", "-> a"}}},
  });
}

// The links lead to an ordinary day.txt that could be opened by its own name, so the link's owner
// is the only ground for refusal.
TEST_F(ReportTargetTest, LinksOfAnotherUserAreNeverFollowed) {
  if (!can_make_foreign_links(scratch_.path())) {
    GTEST_SKIP() << "needs root to make a link of another user";
  }
  check({
      {"a link of another user",
       {{"day.txt", "theirs"}},
       [] { foreign_link("day.txt", "link"); },
       "link",
       report_file,
       refused,
       {{"day.txt", "theirs"}, {"link", "-> day.txt"}}},
      {"an own link to a link of another user",
       {{"day.txt", "theirs"}},
       [] {
         // "own" is made before the "link" it points to, which a symlink allows. The first link
         // passes as our own, so the owner must be checked at each step of the chain.
         fs::create_symlink("link", "own");
         foreign_link("day.txt", "link");
       },
       "own",
       report_file,
       refused,
       {{"day.txt", "theirs"}, {"link", "-> day.txt"}, {"own", "-> link"}}},
  });
}

}  // namespace
}  // namespace bw::platform
