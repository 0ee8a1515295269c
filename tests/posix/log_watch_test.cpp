#include "posix/log_watch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "process.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;

// What the stop line says of the log, for each thing the directory may hold at the signal: the
// words follow the file that was read, whatever name it has then.
TEST(LogWatch, TheWordsSayWhatTheDirectoryHoldsOfTheFileRead) {
  // Before anything is told, from the program's start on.
  EXPECT_EQ(log_state_words(), "BW.LOG keeps its name");
  const struct {
    const char* what;
    std::function<void(const testing::ScratchDir&)> change;
    std::string words;
  } cases[] = {
      {"as read", [](const testing::ScratchDir&) {}, "BW.LOG keeps its name"},
      {"renamed",
       [](const testing::ScratchDir& dir) { fs::rename(dir / "BW.LOG", dir / "BW140691.LOG"); },
       "BW.LOG is now BW140691.LOG"},
      {"renamed, and a new log begun",
       [](const testing::ScratchDir& dir) {
         fs::rename(dir / "BW.LOG", dir / "BW140691.LOG");
         dir.write("BW.LOG", "a new day");
       },
       "BW.LOG is now BW140691.LOG"},
      {"linked to the archive name, not yet unlinked",
       [](const testing::ScratchDir& dir) {
         fs::create_hard_link(dir / "BW.LOG", dir / "BW140691.LOG");
       },
       "BW.LOG keeps its name"},
      {"replaced",
       [](const testing::ScratchDir& dir) {
         dir.write("new", "a new day");
         fs::rename(dir / "new", dir / "BW.LOG");
       },
       "the log it read is under neither BW.LOG nor BW140691.LOG"},
      {"removed", [](const testing::ScratchDir& dir) { fs::remove(dir / "BW.LOG"); },
       "the log it read is under neither BW.LOG nor BW140691.LOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ScratchDir dir;
    dir.write("BW.LOG", "the day's log");
    watch_log_names("BW.LOG", (dir / "BW.LOG").string(), "BW140691.LOG",
                    (dir / "BW140691.LOG").string());
    struct stat read {};
    ASSERT_EQ(::stat((dir / "BW.LOG").c_str(), &read), 0);
    watch_log_file(read.st_dev, read.st_ino);
    c.change(dir);
    EXPECT_EQ(log_state_words(), c.words);
  }
}

// A log that the command line names is never renamed: it keeps its name, or is no longer under
// it; standard input has no name, and the words say that nothing was renamed.
TEST(LogWatch, ALogNamedOnTheCommandLineKeepsItsNameOrIsUnderItNoLonger) {
  const struct {
    const char* what;
    bool standard_input;
    std::function<void(const testing::ScratchDir&)> change;
    std::string words;
  } cases[] = {
      {"as read", false, [](const testing::ScratchDir&) {}, "old/BW140691.LOG keeps its name"},
      {"moved away", false,
       [](const testing::ScratchDir& dir) {
         fs::rename(dir / "old" / "BW140691.LOG", dir / "elsewhere");
       },
       "the log it read is no longer old/BW140691.LOG"},
      {"standard input", true, [](const testing::ScratchDir&) {},
       "the log was standard input, and nothing was renamed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::ScratchDir dir;
    fs::create_directory(dir / "old");
    dir.write("old/BW140691.LOG", "a day kept");
    if (c.standard_input) {
      watch_standard_input();
    } else {
      watch_log_names("old/BW140691.LOG", (dir / "old" / "BW140691.LOG").string(), {}, {});
    }
    struct stat read {};
    ASSERT_EQ(::stat((dir / "old" / "BW140691.LOG").c_str(), &read), 0);
    watch_log_file(read.st_dev, read.st_ino);
    c.change(dir);
    EXPECT_EQ(log_state_words(), c.words);
  }
}

}  // namespace
}  // namespace bw::platform
