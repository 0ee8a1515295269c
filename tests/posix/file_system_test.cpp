#include "posix/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "port_fixture.h"
#include "process.h"
#include "status_print.h"
#include "texts.h"

namespace bw::platform {

namespace {

namespace fs = std::filesystem;

// A scratch directory that is the current directory while the test runs.
class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(scratch_.path());
  }
  void TearDown() override { fs::current_path(previous_); }

  // A file's bytes; nullopt when it is missing (or cannot be read).
  static std::optional<std::string> contents(const fs::path& path) {
    if (::access(path.c_str(), R_OK) != 0) return std::nullopt;
    return bw::testing::file_text(path);
  }
  // Every entry below the current directory, directories ending in "/".
  static std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      names.insert(entry.path().lexically_relative(".").string() +
                   (entry.is_directory() ? "/" : ""));
    }
    return names;
  }

  // Creates `name` through the files service and writes `text` into it.
  void create_with(std::string_view name, std::string_view text) {
    int handle = -1;
    ASSERT_EQ(files_.create(name, handle), Status::ok()) << name;
    std::size_t written = 0;
    EXPECT_EQ(files_.write(handle, text.data(), text.size(), written), Status::ok());
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(files_.close(handle), Status::ok());
  }

  PosixFiles files_;
  bw::testing::ScratchDir scratch_;
  fs::path previous_;
};

TEST_F(PosixFilesTest, NamesResolveLikeOnADosDrive) {
  const struct {
    std::vector<std::string> on_disk;  // "x/" is a directory
    std::string name;
    std::string written;  // the host file that gets the text
  } cases[] = {
      {{"day.txt"}, "DAY.TXT", "day.txt"},
      {{"day.txt", "DAY.TXT"}, "DAY.TXT", "DAY.TXT"},  // the exact spelling first
      {{"day.txt", "DAY.TXT"}, "day.txt", "day.txt"},
      {{}, "DAY.TXT", "DAY.TXT"},
      {{"sub/"}, "SUB\\DAY.TXT", "sub/DAY.TXT"},
      {{"sub/", "sub/day.txt"}, "SUB/DAY.TXT", "sub/day.txt"},
      {{"Sub/", "Sub/Inner/", "Sub/Inner/Day.Txt"}, "SUB\\INNER\\DAY.TXT", "Sub/Inner/Day.Txt"},
      {{"märz.txt"}, "M\x8ERZ.TXT", "märz.txt"},
      {{"fä.txt"}, "F\x8E.TXT", "fä.txt"},
      {{"façade.txt"},
       "FA\x80"
       "ADE.TXT",
       "façade.txt"},
      {{}, "F\x8E.TXT", "FÄ.TXT"},
      {{"day.txt"}, "DAY.TXT  ", "DAY.TXT  "},  // trailing blanks are part of the name
      {{".hidden"}, ".HIDDEN", ".hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> expected;
    for (const auto& entry : c.on_disk) {
      if (entry.ends_with('/')) {
        fs::create_directory(entry);
      } else {
        scratch_.write(entry, "old");
      }
      expected.insert(entry);
    }
    expected.insert(c.written);

    create_with(c.name, "new");

    EXPECT_EQ(contents(c.written), "new");
    EXPECT_EQ(entries(), expected);  // nothing else was touched or made
    for (const auto& entry : c.on_disk) {
      if (!entry.ends_with('/') && entry != c.written) {
        EXPECT_EQ(contents(entry), "old") << entry;
      }
    }
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
  }
}

TEST_F(PosixFilesTest, AbsoluteNamesResolveFromTheRoot) {
  fs::create_directories("home/op");
  scratch_.write("home/op/day.txt", "old");
  std::string upper = (scratch_ / "HOME/OP/DAY.TXT").string();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  create_with(upper, "first");
  EXPECT_EQ(contents("home/op/day.txt"), "first");

  fs::remove("home/op/day.txt");
  create_with(upper, "second");
  EXPECT_EQ(contents("home/op/DAY.TXT"), "second");
}

TEST_F(PosixFilesTest, ReadsALogFoundInAnyCase) {
  std::string log;
  for (int i = 0; i < 300; ++i) log += static_cast<char>('a' + i % 26);
  scratch_.write("bw.log", log);

  int handle = -1;
  ASSERT_EQ(files_.open_read("BW.LOG", handle), Status::ok());
  char skip[10];
  std::size_t got = 0;
  ASSERT_EQ(files_.read(handle, skip, sizeof skip, got), Status::ok());

  // The bytes from the position on, which stays where it was; short only at the end.
  std::uint64_t size = 0;
  ASSERT_EQ(files_.size(handle, size), Status::ok());
  EXPECT_EQ(size, 290u);

  std::string read_back;
  std::vector<std::size_t> counts;
  char block[128];
  do {
    ASSERT_EQ(files_.read(handle, block, sizeof block, got), Status::ok());
    counts.push_back(got);
    read_back.append(block, got);
  } while (got > 0);
  EXPECT_EQ(counts, (std::vector<std::size_t>{128, 128, 34, 0}));
  EXPECT_EQ(read_back, log.substr(10));
  EXPECT_EQ(files_.close(handle), Status::ok());
}

// Of several spellings of the log, none exact, the first in byte order is read, whatever order
// the directory lists them in. Each holds its own name. The rows make them in different orders,
// and one among many other entries made and removed around them; the directory's order is the
// file system's own (by creation on tmpfs and btrfs, by a hash of the name on ext4), so the test
// checks that some row's directory lists another spelling first, and another last, than the one
// to be read: else it could not tell the order apart.
TEST_F(PosixFilesTest, OfSeveralSpellingsOfTheLogTheFirstInByteOrderIsRead) {
  const struct {
    const char* what;
    std::vector<std::string> made;  // in this order
    int others;                     // entries made before each and removed at the end
  } cases[] = {
      {"made last to first", {"bw.log", "bW.lOG", "Bw.Log", "BW.log"}, 0},
      {"made first to last", {"BW.log", "Bw.Log", "bW.lOG", "bw.log"}, 0},
      {"three, mixed", {"Bw.Log", "bw.log", "bW.lOG"}, 0},
      {"among entries made and removed", {"bw.LOG", "Bw.lOg", "bW.lOG", "BW.loG", "bw.Log"}, 40},
  };
  bool listed_another_first = false, listed_another_last = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry);
    std::vector<std::string> others;
    for (const std::string& name : c.made) {
      for (int i = 0; i < c.others; ++i) {
        others.push_back(name + "-" + std::to_string(i));
        scratch_.write(others.back(), "");
      }
      scratch_.write(name, name);
    }
    for (const std::string& other : others) fs::remove(other);
    const std::string first = *std::min_element(c.made.begin(), c.made.end());
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(".")) {
      listed.push_back(entry.path().filename().string());
    }
    if (listed.size() != c.made.size()) {
      ADD_FAILURE() << listed.size() << " entries listed";
      continue;
    }
    listed_another_first = listed_another_first || listed.front() != first;
    listed_another_last = listed_another_last || listed.back() != first;

    int handle = -1;
    if (files_.open_read("BW.LOG", handle) != Status::ok()) {
      ADD_FAILURE() << "the log could not be opened";
      continue;
    }
    char bytes[32];
    std::size_t got = 0;
    EXPECT_EQ(files_.read(handle, bytes, sizeof bytes, got), Status::ok());
    EXPECT_EQ(std::string(bytes, got), first);
    EXPECT_EQ(files_.close(handle), Status::ok());
  }
  EXPECT_TRUE(listed_another_first && listed_another_last)
      << "every directory listed the spelling to be read first (or last)";
}

TEST_F(PosixFilesTest, CreateEmptiesAnExistingFile) {
  scratch_.write("report.txt", "a longer old report");
  create_with("REPORT.TXT", "short");
  EXPECT_EQ(contents("report.txt"), "short");
}

TEST_F(PosixFilesTest, AFullDiskShortensTheWrite) {
  int handle = -1;
  ASSERT_EQ(files_.create("/dev/full", handle), Status::ok());
  std::size_t written = 99;
  const Status full = files_.write(handle, "report", 6, written);
  EXPECT_EQ(full, Status::full());
  EXPECT_EQ(full.hint.words(), "/dev/full: no space left on device");
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(files_.close(handle), Status::ok());
}

// A report file that is a terminal is shown the report as the console shows text: each byte as
// its code page 437 glyph, control bytes included, and a CR LF pair as the line end it is.
TEST_F(PosixFilesTest, ATerminalIsShownTheGlyphsOfTheReport) {
  const bw::testing::PtyLine line;
  if (!line.opened()) GTEST_SKIP() << "no pty";
  termios raw{};  // the terminal passes on what it gets, as it got it
  ASSERT_EQ(::tcgetattr(line.far_side(), &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(line.far_side(), TCSANOW, &raw), 0);
  std::string escapes, arrows;  // longer than one round of the conversion
  for (int i = 0; i < 5000; ++i) escapes += '\x1b', arrows += "\u2190";
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"\x1b]0;owned\x07\x1b[2J", "\u2190]0;owned\u2022\u2190[2J"},
      {"Red\r\n", "Red\r\n"},
      {"a\rb\nc\n\r", "a\u266Ab\u25D9c\u25D9\u266A"},
      {std::string("\0\x7f\xfe\xff", 4), " \u2302\u25A0\u00A0"},
      {escapes + "\r\n", arrows + "\r\n"},
  };
  int handle = -1;
  ASSERT_EQ(files_.create(line.name(), handle), Status::ok());
  for (const auto& c : cases) {
    std::size_t written = 0;
    EXPECT_EQ(files_.write(handle, c.bytes.data(), c.bytes.size(), written), Status::ok());
    EXPECT_EQ(written, c.bytes.size());
    EXPECT_EQ(testing::drain(line.far_side(), c.shown.size()), c.shown);
  }
  EXPECT_EQ(files_.close(handle), Status::ok());
}

// The calls as data go to a terminal as they are: UTF-8 text that holds no control byte but its
// line ends.
TEST_F(PosixFilesTest, ATerminalIsGivenTheCallsAsTheyAre) {
  const bw::testing::PtyLine line;
  if (!line.opened()) GTEST_SKIP() << "no pty";
  termios raw{};
  ASSERT_EQ(::tcgetattr(line.far_side(), &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(line.far_side(), TCSANOW, &raw), 0);
  const std::string calls = "{\"name\":\"\u2190[2J\u00e9\"}\n";
  int handle = -1;
  ASSERT_EQ(files_.create_given(line.name(), handle), Status::ok());
  std::size_t written = 0;
  EXPECT_EQ(files_.write(handle, calls.data(), calls.size(), written), Status::ok());
  EXPECT_EQ(testing::drain(line.far_side(), calls.size()), calls);
  EXPECT_EQ(files_.close(handle), Status::ok());
}

// A file for the calls is made by its host path as typed, its letter case kept, and refused
// where the report would be refused: the log, an archive, a directory; a missing directory is
// "path not found", as a report file's is; the report's own file is refused too, and a new file
// with the log's name in another letter case, which a later run would take for the log.
TEST_F(PosixFilesTest, TheCallsGoToTheirPathAsTypedAndNeverOnTheLogOrTheReport) {
  RunFiles run;
  PosixFiles files(kPortTimeOut, &run);
  std::ofstream("BW.LOG") << "the log";
  std::ofstream("BW130691.LOG") << "a day";
  std::ofstream("Calls.JSONL") << "kept";
  fs::create_directory("dir");
  int report = -1;
  ASSERT_EQ(files.create("REPORT.TXT", report), Status::ok());
  const struct {
    std::string path;
    Status outcome;
    std::string hint;
  } cases[] = {
      {"calls.jsonl", Status::ok(), ""},
      {"dir/calls.jsonl", Status::ok(), ""},
      {"BW.LOG", Status::system(system_code::access_denied), "BW.LOG: it is the log"},
      {"bw.log", Status::system(system_code::access_denied),
       "bw.log: it would have the name of the log"},
      {"BW130691.LOG", Status::system(system_code::access_denied),
       "BW130691.LOG: it is an archive of the log"},
      {"REPORT.TXT", Status::system(system_code::access_denied),
       "REPORT.TXT: it is where the report goes"},
      {"dir", Status::system(system_code::access_denied), "dir: is a directory"},
      {"nodir/calls.jsonl", Status::system(system_code::path_not_found),
       "nodir/calls.jsonl: there is no directory nodir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int handle = -1;
    const Status made = files.create_given(c.path, handle);
    EXPECT_EQ(made, c.outcome);
    if (made.failed) {
      EXPECT_EQ(made.hint.words(), c.hint);
      continue;
    }
    std::size_t written = 0;
    EXPECT_EQ(files.write(handle, "{}\n", 3, written), Status::ok());
    EXPECT_EQ(files.close(handle), Status::ok());
    EXPECT_EQ(contents(c.path), "{}\n");
  }
  EXPECT_EQ(files.close(report), Status::ok());
  EXPECT_EQ(contents("Calls.JSONL"), "kept");
  EXPECT_EQ(contents("BW.LOG"), "the log");
  EXPECT_EQ(contents("BW130691.LOG"), "a day");
}

// Each refusal with its code, and a hint that names the file (as the program gives it, and the
// host path where that differs) and the system's reason. "D" is the current directory.
TEST_F(PosixFilesTest, RefusalsBecomeSystemCodes) {
  fs::create_directory("sub");
  fs::create_directory("bw.log");
  scratch_.write("file.txt", "x");
  const std::string too_long(300, 'A');
  int handle = -1;
  const struct {
    const char* what;
    Status outcome;
    Status expected;
    std::string hint;
  } cases[] = {
      {"open missing file", files_.open_read("NONE.LOG", handle), Status::system(2),
       "NONE.LOG is missing from the current directory, D"},
      {"open in missing directory", files_.open_read("NODIR\\BW.LOG", handle), Status::system(3),
       "NODIR\\BW.LOG: there is no directory NODIR"},
      {"open a directory", files_.open_read("BW.LOG", handle), Status::system(5),
       "BW.LOG (bw.log): it is a directory"},
      {"create over a directory", files_.create("SUB", handle), Status::system(5),
       "SUB (sub): is a directory"},
      {"create as a directory", files_.create("SUB\\", handle), Status::system(5),
       "SUB\\ (sub/): is a directory"},
      {"create in missing directory", files_.create("NODIR\\DAY.TXT", handle), Status::system(3),
       "NODIR\\DAY.TXT: there is no directory NODIR"},
      {"create below a file", files_.create("FILE.TXT\\DAY.TXT", handle), Status::system(3),
       "FILE.TXT\\DAY.TXT (file.txt/DAY.TXT): not a directory"},
      {"create a name too long", files_.create(too_long, handle), Status::system(3),
       too_long + ": file name too long"},
      {"find missing file", files_.find("NONE.LOG"), Status::system(2),
       "NONE.LOG is missing from the current directory, D"},
      {"find in missing directory", files_.find("NODIR\\BW.LOG"), Status::system(3),
       "NODIR\\BW.LOG: there is no directory NODIR"},
      {"find a directory", files_.find("SUB"), Status::system(2), "SUB (sub): it is a directory"},
      {"rename missing file", files_.rename("NONE.LOG", "BW140691.LOG", {}), Status::system(2),
       "NONE.LOG could not be renamed to BW140691.LOG: no such file or directory"},
      {"rename into missing directory", files_.rename("FILE.TXT", "NODIR\\X.LOG", {}),
       Status::system(3), "NODIR\\X.LOG: there is no directory NODIR"},
  };
  const std::string directory = fs::current_path().string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.outcome, c.expected);
    std::string hint = c.hint;
    if (const auto at = hint.find(", D"); at != std::string::npos)
      hint.replace(at + 2, 1, directory);
    EXPECT_EQ(c.outcome.hint.words(), hint);
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"sub/", "bw.log/", "file.txt"}));
}

TEST_F(PosixFilesTest, PermissionsAreRefusedAsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is never refused by file permissions";
  scratch_.write("report.txt", "kept");
  scratch_.write("bw.log", "secret");
  fs::permissions("report.txt", fs::perms::owner_read);
  fs::permissions("bw.log", fs::perms::none);
  int handle = -1;
  EXPECT_EQ(files_.create("REPORT.TXT", handle), Status::system(5));
  EXPECT_EQ(files_.open_read("BW.LOG", handle), Status::system(5));
  EXPECT_EQ(contents("report.txt"), "kept");
}

TEST_F(PosixFilesTest, FindsHiddenFilesInAnyCase) {
  scratch_.write(".bw.log", "");
  scratch_.write("bw.log", "");
  EXPECT_EQ(files_.find(".BW.LOG"), Status::ok());
  EXPECT_EQ(files_.find("BW.LOG"), Status::ok());
}

TEST_F(PosixFilesTest, RenameArchivesTheLog) {
  scratch_.write("bw.log", "the log");
  EXPECT_EQ(files_.rename("BW.LOG", "BW140691.LOG", {}), Status::ok());
  EXPECT_EQ(entries(), (std::set<std::string>{"BW140691.LOG"}));
  EXPECT_EQ(contents("BW140691.LOG"), "the log");
}

// The file a name led to at its open is renamed only while the name still leads to it.
TEST_F(PosixFilesTest, RenameMovesOnlyTheFileThatWasOpened) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced after the open" : "as opened");
    scratch_.write("bw.log", "the log read");
    int handle = -1;
    ASSERT_EQ(files_.open_read("BW.LOG", handle), Status::ok());
    FileIdentity read;
    ASSERT_EQ(files_.identity(handle, read), Status::ok());
    EXPECT_EQ(files_.close(handle), Status::ok());
    if (replaced) {
      scratch_.write("new.log", "a log begun afresh");
      fs::rename("new.log", "bw.log");
    }
    const Status renamed = files_.rename("BW.LOG", "BW140691.LOG", read);
    if (replaced) {
      EXPECT_EQ(renamed, Status::system(system_code::file_replaced));
      EXPECT_EQ(entries(), (std::set<std::string>{"bw.log"}));
      EXPECT_EQ(contents("bw.log"), "a log begun afresh");
    } else {
      EXPECT_EQ(renamed, Status::ok());
      EXPECT_EQ(entries(), (std::set<std::string>{"BW140691.LOG"}));
    }
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  }
}

// Only a regular file is read: anything else is refused at once, before anything waits on it.
TEST_F(PosixFilesTest, OpenReadRefusesWhatIsNoFile) {
  ASSERT_EQ(mkfifo("bw.log", 0600), 0);
  fs::create_symlink("/dev/null", "device.log");
  fs::create_directory("dir.log");
  const struct {
    const char* name;
    std::string hint;
  } cases[] = {
      {"BW.LOG", "BW.LOG (bw.log) is a FIFO, not a file"},
      {"DEVICE.LOG", "DEVICE.LOG (device.log) is a device, not a file"},
      {"DIR.LOG", "DIR.LOG (dir.log): it is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = -1;
    const Status opened = files_.open_read(c.name, handle);
    EXPECT_EQ(opened, Status::system(system_code::access_denied));
    EXPECT_EQ(opened.hint.words(), c.hint);
  }
}

// A log that the command line names is opened by its host path as typed: no letter case
// matched, a name that code page 437 cannot hold as well as any; what is no regular file is
// refused as BW.LOG is, by its name as given.
TEST_F(PosixFilesTest, ALogGivenByItsPathOpensAsTyped) {
  fs::create_directory("old");
  std::ofstream("old/BW140691.LOG") << "the 14th";
  std::ofstream(
      "\xc5\x81\xc3\xb3"
      "d\xc5\xba.log")
      << "a day";  // Łódź.log
  ASSERT_EQ(mkfifo("pipe.log", 0600), 0);
  const std::string here = fs::current_path().string();
  const struct {
    std::string path;
    Status outcome;
    std::string read_or_hint;  // the file's bytes, or the failure's hint
  } cases[] = {
      {"old/BW140691.LOG", Status::ok(), "the 14th"},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba.log",
       Status::ok(), "a day"},
      {"OLD/BW140691.LOG", Status::system(system_code::file_not_found),
       "OLD/BW140691.LOG is missing"},
      {"old/bw140691.log", Status::system(system_code::file_not_found),
       "old/bw140691.log is missing"},
      {"bw140691.log", Status::system(system_code::file_not_found),
       "bw140691.log is missing from the current directory, " + here},
      {"old", Status::system(system_code::access_denied), "old: it is a directory"},
      {"pipe.log", Status::system(system_code::access_denied), "pipe.log is a FIFO, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int handle = -1;
    const Status opened = files_.open_read_given(c.path, handle);
    EXPECT_EQ(opened, c.outcome);
    if (opened.failed) {
      EXPECT_EQ(opened.hint.words(), c.read_or_hint);
      continue;
    }
    char bytes[64];
    std::size_t got = 0;
    EXPECT_EQ(files_.read(handle, bytes, sizeof bytes, got), Status::ok());
    EXPECT_EQ(std::string(bytes, got), c.read_or_hint);
    EXPECT_EQ(files_.close(handle), Status::ok());
  }
}

// The log that the command line names joins the run's files, which the report is kept from by
// whatever name or link it is reached; so does the report's own file, for the outputs after it.
TEST_F(PosixFilesTest, TheReportIsKeptFromTheLogGivenAndTheOutputsAfterItFromTheReport) {
  RunFiles run;
  PosixFiles files(kPortTimeOut, &run);
  std::ofstream("day.log") << "a day";
  fs::create_hard_link("day.log", "link.txt");
  int log = -1;
  ASSERT_EQ(files.open_read_given("day.log", log), Status::ok());
  int refused = -1;
  const Status as_log = files.create("LINK.TXT", refused);
  EXPECT_EQ(as_log, Status::system(system_code::access_denied));
  EXPECT_EQ(as_log.hint.words(), "LINK.TXT (link.txt): it is the log");
  EXPECT_EQ(contents("day.log"), "a day");
  EXPECT_EQ(files.close(log), Status::ok());

  int report = -1;
  ASSERT_EQ(files.create("REPORT.TXT", report), Status::ok());
  const ReportTarget after = open_report_target("REPORT.TXT", O_WRONLY, false, &run);
  EXPECT_EQ(after.fd, -1);
  EXPECT_TRUE(after.refused);
  EXPECT_EQ(after.failure.hint.words(), "it is where the report goes");
  EXPECT_EQ(files.close(report), Status::ok());
  // Without the run's files, only the log and archives of the directory are kept.
  int unkept = -1;
  ASSERT_EQ(files_.create("LINK.TXT", unkept), Status::ok());
  EXPECT_EQ(files_.close(unkept), Status::ok());
}

TEST_F(PosixFilesTest, RenameNeverReplacesAnArchiveInAnyCase) {
  for (const char* archive : {"BW140691.LOG", "bw140691.log", "Bw140691.Log"}) {
    SCOPED_TRACE(archive);
    scratch_.write("bw.log", "today");
    scratch_.write(archive, "yesterday");
    const Status taken = files_.rename("BW.LOG", "BW140691.LOG", {});
    EXPECT_EQ(taken, Status::system(system_code::file_exists));
    // The name as the program gives it, and as it stands where that differs.
    EXPECT_EQ(taken.hint.words(),
              archive == std::string("BW140691.LOG")
                  ? "BW140691.LOG exists already"
                  : "BW140691.LOG (" + std::string(archive) + ") exists already");
    EXPECT_EQ(entries(), (std::set<std::string>{"bw.log", archive}));
    EXPECT_EQ(contents("bw.log"), "today");
    EXPECT_EQ(contents(archive), "yesterday");
    fs::remove(archive);
  }
}

// With no descriptor free, the look-up of a name in another letter case cannot read the
// directory. Each operation then fails with that cause and touches nothing; taking the name for
// missing would read the wrong file or make a second one beside it.
TEST_F(PosixFilesTest, LookUpsThatCannotReadTheDirectoryFail) {
  if (bw::testing::sanitized())
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors to check";
  scratch_.write("bw.log", "the log");
  scratch_.write("bw140691.log", "an older day");
  scratch_.write("report.txt", "kept");
  const std::set<std::string> before = entries();

  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  const int exhausted = errno;

  int handle = -1;
  const struct {
    const char* what;
    Status outcome;
    const char* looked_for;  // the name the hint says the directory was read for
  } cases[] = {
      {"open the log", files_.open_read("BW.LOG", handle), "BW.LOG"},
      {"find the log", files_.find("BW.LOG"), "BW.LOG"},
      {"create the report", files_.create("REPORT.TXT", handle), "REPORT.TXT"},
      {"rename onto the archive", files_.rename("bw.log", "BW140691.LOG", {}), "BW140691.LOG"},
  };
  for (int fd : taken) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  ASSERT_EQ(exhausted, EMFILE);
  // Never "missing": the hint says which directory could not be read, for which name, and why.
  const std::string cannot_read =
      "the current directory, " + fs::current_path().string() + ", could not be read to look for ";
  for (const auto& c : cases) {
    EXPECT_EQ(c.outcome, Status::system(4)) << c.what;
    EXPECT_EQ(c.outcome.hint.words(), cannot_read + c.looked_for + ": too many open files")
        << c.what;
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(contents("report.txt"), "kept");
  EXPECT_EQ(contents("bw.log"), "the log");
  EXPECT_EQ(contents("bw140691.log"), "an older day");
}

TEST_F(PosixFilesTest, OfTwoRenamesOntoOneNameExactlyOneWins) {
  for (int round = 0; round < 200; ++round) {
    scratch_.write("a.log", "a");
    scratch_.write("b.log", "b");
    Status outcome[2];
    std::barrier start(2);
    auto rename = [&](int i, const char* from) {
      start.arrive_and_wait();
      outcome[i] = files_.rename(from, "T.LOG", {});
    };
    std::thread first(rename, 0, "A.LOG");
    std::thread second(rename, 1, "B.LOG");
    first.join();
    second.join();

    ASSERT_NE(outcome[0].failed, outcome[1].failed) << "round " << round;
    const int loser = outcome[0].failed ? 0 : 1;
    EXPECT_EQ(outcome[loser], Status::system(system_code::file_exists));
    const char* winner_text = loser == 0 ? "b" : "a";
    const char* loser_file = loser == 0 ? "a.log" : "b.log";
    EXPECT_EQ(contents("T.LOG"), winner_text);
    EXPECT_EQ(contents(loser_file), loser == 0 ? "a" : "b");
    EXPECT_EQ(entries(), (std::set<std::string>{"T.LOG", loser_file}));
    fs::remove("T.LOG");
    fs::remove(loser_file);
  }
}

}  // namespace
}  // namespace bw::platform
