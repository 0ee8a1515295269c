#include "posix/report_target.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "posix/printer_port.h"
#include "posix/serial_port.h"
#include "process.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;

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
  std::map<std::string, std::string> after;
  std::string why;  // of a refusal: its hint's words
};

// A symlink that belongs to another user.
void foreign_link(const char* target, const char* link) {
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link, kNobody, kNobody), 0);
}

// Whether this process may give a link away to another user (root may).
bool can_make_foreign_links(const fs::path& dir) {
  const fs::path probe = dir / "probe";
  fs::create_symlink("nowhere", probe);
  const bool can = ::lchown(probe.c_str(), kNobody, kNobody) == 0;
  fs::remove(probe);
  return can;
}

// Cases run in rooms of one scratch directory, each the current directory in its turn.
class ReportTargetTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::current_path(previous_); }

  void check(const std::vector<TargetCase>& cases) {
    for (const TargetCase& c : cases) {
      SCOPED_TRACE(c.what);
      const fs::path room = scratch_ / std::to_string(&c - cases.data());
      fs::create_directory(room);
      fs::current_path(room);
      for (const auto& [name, bytes] : c.files) {
        if (const fs::path directory = fs::path(name).parent_path(); !directory.empty()) {
          fs::create_directories(directory);
        }
        std::ofstream(name, std::ios::binary) << bytes;
      }
      if (c.arrange) c.arrange();
      const bool report = c.target == report_file;
      const ReportTarget target =
          open_report_target(c.path, report ? O_WRONLY : O_WRONLY | O_APPEND, report);
      const Outcome outcome = target.fd >= 0 ? opened : target.refused ? refused : failed;
      EXPECT_EQ(outcome, c.outcome)
          << "system " << target.failure.system_code << ", " << target.failure.hint.words();
      if (outcome == refused) {
        EXPECT_EQ(target.failure.system_code, system_code::access_denied);
        EXPECT_EQ(target.failure.hint.words(), c.why);
      }
      if (target.fd >= 0) {
        EXPECT_EQ(::write(target.fd, "new", 3), 3);
        ::close(target.fd);
      }
      EXPECT_EQ(testing::entries_below("."), c.after);
    }
  }

  testing::ScratchDir scratch_;
  fs::path previous_ = fs::current_path();
};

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
      {"the log",
       {{"BW.LOG", "log"}},
       {},
       "BW.LOG",
       report_file,
       refused,
       {{"BW.LOG", "log"}},
       "it is the log"},
      {"the log in another letter case, by another path",
       {{"bw.log", "log"}},
       {},
       "./bw.log",
       capture_file,
       refused,
       {{"bw.log", "log"}},
       "it is the log"},
      {"a hard link to the log from another directory",
       {{"BW.LOG", "log"}},
       [] {
         fs::create_directory("sub");
         fs::create_hard_link("BW.LOG", "sub/day.txt");
       },
       "sub/day.txt",
       report_file,
       refused,
       {{"BW.LOG", "log"}, {"sub", "(dir)"}, {"sub/day.txt", "log"}},
       "it is the log"},
      {"a hard link to an archive",
       {{"Bw130691.Log", "older"}},
       [] { fs::create_hard_link("Bw130691.Log", "day.txt"); },
       "day.txt",
       report_file,
       refused,
       {{"Bw130691.Log", "older"}, {"day.txt", "older"}},
       "it is an archive of the log"},
      {"a chain of own links to the log",
       {{"BW.LOG", "log"}},
       [] {
         fs::create_symlink("b", "a");
         fs::create_symlink("BW.LOG", "b");
       },
       "a",
       report_file,
       refused,
       {{"BW.LOG", "log"}, {"a", "-> b"}, {"b", "-> BW.LOG"}},
       "it is the log"},
      {"a file of the archive's name elsewhere",
       {{"old/bw010191.log", "older"}},
       {},
       "old/bw010191.log",
       report_file,
       refused,
       {{"old", "(dir)"}, {"old/bw010191.log", "older"}},
       "it has the name of an archive of the log"},
      {"a link to a file of the archive's name elsewhere",
       {{"old/BW010191.LOG", "older"}},
       [] { fs::create_symlink("old/BW010191.LOG", "day.txt"); },
       "day.txt",
       report_file,
       refused,
       {{"old", "(dir)"}, {"old/BW010191.LOG", "older"}, {"day.txt", "-> old/BW010191.LOG"}},
       "it has the name of an archive of the log"},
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
         fs::create_symlink("b", "a");
         fs::create_symlink("a", "b");
       },
       "a",
       report_file,
       failed,
       {{"a", "-> b"}, {"b", "-> a"}}},
  });
}

// A report file named by a /dev/fd entry of a pipe that the program was handed (no
// close-on-exec) is written through a descriptor of its own on that pipe, which the handed one
// outlives. A pipe of the program's own is no report file, nor is a handed pipe a port's.
TEST_F(ReportTargetTest, AHandedPipeTakesTheReportByItsDescriptor) {
  const struct {
    const char* what;
    const char* directory;  // of the pipe's entry
    bool handed;
    Target target;
    const char* link;  // a symlink of this name leads to the entry, when there is one
    Outcome outcome;
  } cases[] = {
      {"a handed pipe", "/dev/fd/", true, report_file, nullptr, opened},
      {"a handed pipe, in /proc", "/proc/self/fd/", true, report_file, nullptr, opened},
      {"a handed pipe, through an own link", "/dev/fd/", true, report_file, "day.txt", opened},
      {"a handed pipe, through a link of the archive's name", "/dev/fd/", true, report_file,
       "old/bw010191.log", refused},
      {"a pipe of the program's own", "/dev/fd/", false, report_file, nullptr, failed},
      {"a handed pipe as a port's capture file", "/dev/fd/", true, capture_file, nullptr, failed},
  };
  fs::current_path(scratch_.path());
  fs::create_directory("old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    if (::pipe2(ends, c.handed ? O_NONBLOCK : O_NONBLOCK | O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe";
      continue;
    }
    std::string path = c.directory + std::to_string(ends[1]);
    if (c.link) {
      fs::create_symlink(path, c.link);
      path = c.link;
    }
    const bool report = c.target == report_file;
    const ReportTarget target =
        open_report_target(path, report ? O_WRONLY : O_WRONLY | O_APPEND, report);
    const Outcome outcome = target.fd >= 0 ? opened : target.refused ? refused : failed;
    EXPECT_EQ(outcome, c.outcome) << target.failure.hint.words();
    std::string received(16, '\0');
    if (target.fd >= 0) {
      EXPECT_NE(target.fd, ends[1]);
      EXPECT_EQ(::write(target.fd, "new", 3), 3);
      ::close(target.fd);
      EXPECT_EQ(::write(ends[1], " more", 5), 5) << "the handed pipe is still open";
      const ssize_t got = ::read(ends[0], received.data(), received.size());
      received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      EXPECT_EQ(received, "new more");
    } else {
      EXPECT_EQ(::read(ends[0], received.data(), received.size()), -1) << "written to";
    }
    ::close(ends[0]);
    ::close(ends[1]);
    if (c.link) fs::remove(c.link);
  }
}

// A handed descriptor of a file is opened by the file's name, with the file's checks.
TEST_F(ReportTargetTest, AHandedFileIsOpenedByItsName) {
  fs::current_path(scratch_.path());
  std::ofstream("BW.LOG") << "log";
  std::ofstream("day.txt") << "an older report";
  const int log = ::open("BW.LOG", O_RDONLY);
  const int day = ::open("day.txt", O_WRONLY | O_APPEND);
  ASSERT_GE(log, 0);
  ASSERT_GE(day, 0);
  const ReportTarget refused = open_report_target("/dev/fd/" + std::to_string(log), O_WRONLY, true);
  EXPECT_EQ(refused.fd, -1);
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.failure.system_code, system_code::access_denied);
  const ReportTarget emptied = open_report_target("/dev/fd/" + std::to_string(day), O_WRONLY, true);
  ASSERT_GE(emptied.fd, 0);
  EXPECT_EQ(::write(emptied.fd, "new", 3), 3);
  ::close(emptied.fd);
  ::close(log);
  ::close(day);
  EXPECT_EQ(testing::entries_below("."),
            (std::map<std::string, std::string>{{"BW.LOG", "log"}, {"day.txt", "new"}}));
}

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
       {{"day.txt", "theirs"}, {"link", "-> day.txt"}},
       "it is reached through link, a link of another user"},
      {"an own link to a link of another user",
       {{"day.txt", "theirs"}},
       [] {
         fs::create_symlink("link", "own");
         foreign_link("day.txt", "link");
       },
       "own",
       report_file,
       refused,
       {{"day.txt", "theirs"}, {"link", "-> day.txt"}, {"own", "-> link"}},
       "it is reached through link, a link of another user"},
  });
}

// A current directory that its user may not read, so that the log cannot be looked for, is no
// refusal of the report's own, though the system's answer is "permission denied" too: the
// target fails with that cause, and a capture file elsewhere is a port that is not there, a
// serial port not fitted and a printer that does not answer. Root reads any directory: the
// cases run as the user nobody, in a child process.
TEST(ReportTargetUnreadableDirectory, IsNoRefusalOfTheReports) {
  char pattern[] = "/tmp/bwunread_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path top = pattern;
  fs::permissions(top, fs::perms::owner_all | fs::perms::others_exec);
  const fs::path room = top / "room";
  fs::create_directory(room);
  fs::permissions(room, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_write |
                            fs::perms::others_exec);
  const std::string capture = (top / "capture.txt").string();
  std::ofstream(capture) << "";
  fs::permissions(capture, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                               fs::perms::others_write);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(2);
    }
    if (::chdir(room.c_str()) != 0) ::_exit(3);
    ::setenv("BWLOGSUM_COM1", capture.c_str(), 1);
    ::setenv("BWLOGSUM_LPT1", capture.c_str(), 1);
    std::string told;
    const ReportTarget target = open_report_target("report.txt", O_WRONLY, true);
    told += "target: fd " + std::to_string(target.fd) + ", refused " +
            std::to_string(target.refused) + ", system " +
            std::to_string(target.failure.system_code) + ", " +
            std::string(target.failure.hint.words()) + "\n";
    const auto serial = make_posix_serial(1);
    const SerialPort::Result result = serial->open({});
    told += "serial: " + std::to_string(static_cast<int>(result)) + ", " +
            std::string(serial->device().trouble.words()) + "\n";
    const auto printer = make_posix_printer(1);
    const PortOutcome opened = printer->open();
    told += "printer: failed " + std::to_string(opened.host.failed) + ", status " +
            std::to_string(opened.status) + ", " + std::string(printer->device().trouble.words()) +
            "\n";
    const ssize_t n = ::write(ends[1], told.data(), told.size());
    ::_exit(n == static_cast<ssize_t>(told.size()) ? 0 : 4);
  }
  ::close(ends[1]);
  std::string told;
  char block[4096];
  for (ssize_t n; (n = ::read(ends[0], block, sizeof block)) > 0;) {
    told.append(block, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(room, fs::perms::owner_all);
  fs::remove_all(top);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string unread = "the current directory, " + room.string() +
                             ", could not be read to look for the log: permission denied";
  EXPECT_EQ(told, "target: fd -1, refused 0, system 5, " + unread + "\n" + "serial: " +
                      std::to_string(static_cast<int>(SerialPort::Result::not_fitted)) + ", " +
                      unread + "\n" + "printer: failed 0, status " +
                      std::to_string(PortOutcome().status) + ", " + unread + "\n");
}

}  // namespace
}  // namespace bw::platform
