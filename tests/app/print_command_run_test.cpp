// Printing through a command: BWLOGSUM_LPTn="|command", run by /bin/sh -c with the printer's
// bytes on its standard input. Real commands, and a real spooler (a private cupsd with a queue
// that prints to a file) where this machine has one.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"

extern char** environ;

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

// The run ended with error 57, told on the console and, last, on standard error with the print
// command that LPT1: ran and what became of it.
void expect_failure(const ProgramRun& run, const std::string& command, const std::string& end) {
  const auto told = final_error(run.output);
  ASSERT_TRUE(told) << run.output;
  EXPECT_EQ(told->first, 57);
  EXPECT_EQ(run.exit_status, 57);
  EXPECT_TRUE(run.errors.ends_with("bwlogsum: error 57: device I/O error (program location " +
                                   std::to_string(told->second) + "); the printer LPT1: is " +
                                   command + " (from BWLOGSUM_LPT1): " + end + "\n"))
      << run.errors;
}

struct CommandRun {
  std::string name;
  std::string command;  // the variable's value; "@" stands for the scratch directory
  std::string log;
  std::function<void(const ScratchDir&, const ProgramRun&, const std::string& command)> check;
};

TEST(PrintCommand, RealCommandsTakeTheReportAndTheirOutcomeIsThePrintsOutcome) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const CommandRun runs[] = {
      {"into a file", "|cat > '@/printed'", kSampleLog,
       [](const ScratchDir& dir, const ProgramRun& run, const std::string&) {
         EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
         EXPECT_EQ(run.errors, "");
         EXPECT_EQ(dir.read("printed"), kSampleReport);
         EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW140691.LOG", "printed"}));
       }},
      {"its own output goes to standard error", "|cat", kSampleLog,
       [](const ScratchDir& dir, const ProgramRun& run, const std::string&) {
         EXPECT_EQ(run.exit_status, 0) << run.output;
         EXPECT_EQ(run.errors, kSampleReport);
         EXPECT_EQ(run.output.find("Log for June 14"), std::string::npos) << run.output;
         EXPECT_EQ(dir.names(), std::vector<std::string>{"BW140691.LOG"});
       }},
      {"a command that fails", "|false", kSampleLog,
       [](const ScratchDir& dir, const ProgramRun& run, const std::string& command) {
         expect_failure(run, command,
                        "it exited with status 1 before it had read the whole report");
         EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
         EXPECT_EQ(dir.read("BW.LOG"), kSampleLog);
       }},
      {"a command that a signal ends", "|cat >/dev/null; kill -TERM $$", kSampleLog,
       [](const ScratchDir& dir, const ProgramRun& run, const std::string& command) {
         expect_failure(run, command, "it was ended by SIGTERM");
         EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
       }},
      {"a command that goes away", "|head -c 10 >/dev/null", many_calls(3000),
       [](const ScratchDir& dir, const ProgramRun& run, const std::string& command) {
         expect_failure(run, command,
                        "it exited with status 0 before it had read the whole report");
         EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
         EXPECT_EQ(run.signal, 0);
       }},
      // Its whole process group is ended before the run ends, its background child too.
      {"a command that fails with a child in the background",
       "|sleep 30 & echo $! > '@/child'; cat >/dev/null; exit 3", kSampleLog,
       [](const ScratchDir& dir, const ProgramRun& run, const std::string& command) {
         expect_failure(run, command, "it exited with status 3");
         EXPECT_TRUE(process_ended(std::stoi(dir.read("child"))));
         EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW.LOG", "child"}));
       }},
      {"a command that is not there", "|no-such-spooler-command", kSampleLog,
       [](const ScratchDir& dir, const ProgramRun& run, const std::string& command) {
         expect_failure(run, command,
                        "it exited with status 127 before it had read the whole report");
         EXPECT_NE(run.errors.find("no-such-spooler-command"), std::string::npos) << run.errors;
         EXPECT_EQ(dir.names(), std::vector<std::string>{"BW.LOG"});
       }},
  };
  for (const CommandRun& c : runs) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("BW.LOG", c.log);
    std::string command = c.command;
    if (const auto at = command.find('@'); at != std::string::npos) {
      command.replace(at, 1, dir.path().string());
    }
    RunOptions options{{}};
    options.fake_time = kRunDay;
    options.environment = {{"BWLOGSUM_LPT1", command}};
    c.check(dir, run_program(dir.path(), options), command);
  }
}

// A parent that ignores a signal hands it on ignored, as nohup does SIGHUP: the print command is
// still waited for and its outcome seen, and a signal that the program started ignoring stays
// ignored. The command waits, once it has taken the report, until the test has sent the signal.
TEST(PrintCommand, AProgramStartedWithASignalIgnoredPrintsTheWholeJob) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const struct {
    const char* what;
    int ignored;
    int sent;  // to the program while the command runs, 0 for none
  } cases[] = {
      {"SIGCHLD ignored", SIGCHLD, 0},
      {"SIGHUP ignored, and a hang-up while printing", SIGHUP, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    RunOptions options{{"P"}};
    options.fake_time = kRunDay;
    options.ignored_signals = {c.ignored};
    options.environment = {
        {"BWLOGSUM_LPT1",
         dir.at_dir("|cat > @/job; touch @/taken; while [ ! -e @/sent ]; do sleep 0.01; done")}};
    bool sent = false;
    options.while_running = [&](int pid) {
      if (wait_until([&] { return fs::exists(dir / "taken"); }) && c.sent != 0) {
        sent = ::kill(pid, c.sent) == 0;
      }
      dir.write("sent", "");
    };
    const ProgramRun run = run_program(dir.path(), options);
    EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "") << "no stop line, no failure";
    EXPECT_EQ(dir.read("job"), kSampleReport);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"BW140691.LOG", "job", "sent", "taken"}));
    EXPECT_EQ(sent, c.sent != 0);
  }
}

// A private cupsd, started by the test on a socket of its own, with the queue "office" that
// prints to a file through the spooler's pass-through filter.
class Spooler {
 public:
  explicit Spooler(const fs::path& root) : root_(root), socket_((root / "cups.sock").string()) {}
  ~Spooler() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // Why it cannot run here, or "" once it runs and has its queue.
  std::string start() {
    if (::geteuid() != 0) return "cupsd needs root";
    for (const char* program : {"/usr/sbin/cupsd", "/usr/bin/lp", "/usr/sbin/lpadmin",
                                "/usr/lib/cups/filter/gziptoany"}) {
      if (::access(program, X_OK) != 0) {
        return std::string(program) + " is missing (tools/run-tests installs cups as root)";
      }
    }
    // The spooler's filters run as the user lp, who must reach these directories.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* dir : {"spool", "cache", "state", "log", "tmp", "out"}) {
      fs::create_directory(root_ / dir);
    }
    fs::permissions(root_ / "tmp", fs::perms::all);
    std::ofstream(root_ / "cupsd.conf") << "Listen " << socket_ << "\n"
                                        << "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                        << "DefaultAuthType None\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n"
                                        << "</Location>\n";
    const std::string r = root_.string();
    std::ofstream(root_ / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << r << "\nRequestRoot " << r << "/spool\nCacheDir " << r
        << "/cache\nStateDir " << r << "/state\nTempDir " << r << "/tmp\nErrorLog " << r
        << "/log/error_log\nAccessLog " << r << "/log/access_log\nPageLog " << r
        << "/log/page_log\nDataDir /usr/share/cups\nServerBin /usr/lib/cups\n";
    // A queue whose one filter hands the job on unchanged: the report's bytes reach the file.
    std::ofstream(root_ / "office.ppd")
        << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        << "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"OFFICE.PPD\"\n"
        << "*Manufacturer: \"Test\"\n*Product: \"(Office)\"\n*ModelName: \"Office\"\n"
        << "*ShortNickName: \"Office\"\n*NickName: \"Office\"\n*PSVersion: \"(3010.000) 0\"\n"
        << "*cupsVersion: 2.4\n"
        << "*cupsFilter: \"application/octet-stream 0 gziptoany\"\n"
        << "*cupsFilter: \"text/plain 0 gziptoany\"\n";
    const std::string conf = (root_ / "cupsd.conf").string();
    const std::string files = (root_ / "cups-files.conf").string();
    const char* arguments[] = {"cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (::posix_spawn(&pid_, "/usr/sbin/cupsd", nullptr, nullptr,
                      const_cast<char* const*>(arguments), environ) != 0) {
      pid_ = -1;
      return "cupsd could not be started";
    }
    if (!wait_until([&] { return fs::exists(socket_); }, 10000)) {
      return "cupsd did not start in 10 s";
    }
    const std::string add = "CUPS_SERVER='" + socket_ +
                            "' /usr/sbin/lpadmin -p office -E -v 'file://" +
                            (root_ / "out" / "office.prn").string() + "' -P '" +
                            (root_ / "office.ppd").string() + "' 2>/dev/null";
    if (std::system(add.c_str()) != 0) return "lpadmin could not add the queue";
    return "";
  }

  const std::string& socket() const { return socket_; }
  // Every job the queue has had, pending, held or done, as lpstat lists them.
  std::string jobs() const {
    const std::string all = "CUPS_SERVER='" + socket_ + "' lpstat -W all -o office 2>&1";
    std::string listed;
    if (FILE* out = ::popen(all.c_str(), "r")) {
      for (int c; (c = std::fgetc(out)) != EOF;) listed += static_cast<char>(c);
      ::pclose(out);
    }
    return listed;
  }
  // What the queue printed, once the spooler has no job left (or after 30 s).
  std::string printed() const {
    const std::string pending = "CUPS_SERVER='" + socket_ + "' lpstat -o office 2>/dev/null";
    // Each look runs lpstat: not every few milliseconds.
    wait_until(
        [&] {
          FILE* jobs = ::popen(pending.c_str(), "r");
          const bool idle = jobs && std::fgetc(jobs) == EOF;
          if (jobs) ::pclose(jobs);
          return idle && fs::exists(root_ / "out" / "office.prn");
        },
        30000, 50);
    std::ifstream in(root_ / "out" / "office.prn", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path root_;
  std::string socket_;
  pid_t pid_ = -1;
};

TEST(PrintCommand, ThroughARealSpooler) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  ScratchDir spool_root;
  Spooler spooler(spool_root.path());
  if (const std::string cannot = spooler.start(); !cannot.empty()) GTEST_SKIP() << cannot;

  ScratchDir board;
  board.write("BW.LOG", kSampleLog);
  RunOptions options{{}};
  options.fake_time = kRunDay;
  options.environment = {{"BWLOGSUM_LPT1", "|lp -d office"}, {"CUPS_SERVER", spooler.socket()}};
  const ProgramRun run = run_program(board.path(), options);
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  // lp's job number reaches standard error, not the transcript; the job is its standard input.
  EXPECT_TRUE(
      std::regex_match(run.errors, std::regex("request id is office-\\d+ \\(0 file\\(s\\)\\)\n")))
      << run.errors;
  // The README quotes it as lp says it.
  const std::string said = std::regex_replace(run.errors, std::regex("office-\\d+"), "office-12");
  EXPECT_NE(read_source_file("README.md").find('"' + said.substr(0, said.size() - 1) + '"'),
            std::string::npos)
      << said;
  EXPECT_EQ(board.names(), std::vector<std::string>{"BW140691.LOG"});
  EXPECT_EQ(spooler.printed(), kSampleReport);

  // A queue the spooler does not have: lp says so and fails, and the log keeps its name.
  ScratchDir other;
  other.write("BW.LOG", kSampleLog);
  options.environment["BWLOGSUM_LPT1"] = "|lp -d no-such-queue";
  const ProgramRun refused = run_program(other.path(), options);
  // Whether lp reads its input first or not, it said why and exited with 1.
  const auto told = final_error(refused.output);
  ASSERT_TRUE(told) << refused.output;
  EXPECT_EQ(refused.exit_status, 57);
  EXPECT_TRUE(std::regex_search(
      refused.errors, std::regex("bwlogsum: error 57: device I/O error \\(program location " +
                                 std::to_string(told->second) +
                                 "\\); the printer LPT1: is \\|lp -d no-such-queue \\(from "
                                 "BWLOGSUM_LPT1\\): it exited with status 1( before it had read "
                                 "the whole report)?\n$")))
      << refused.errors;
  EXPECT_NE(refused.errors.find("lp: "), std::string::npos) << refused.errors;
  EXPECT_EQ(other.names(), std::vector<std::string>{"BW.LOG"});
}

// A run that a signal ends while its report is made, SIGKILL included, never starts lp: the
// spooler holds no job of it, not even an empty one.
TEST(PrintCommand, ASignalWhileTheReportIsMadeLeavesNoJobInTheSpooler) {
  ScratchDir spool_root;
  Spooler spooler(spool_root.path());
  if (const std::string cannot = spooler.start(); !cannot.empty()) GTEST_SKIP() << cannot;
  const std::string log = many_calls(100000);
  for (const int signal_number : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    ScratchDir board;
    board.write("BW.LOG", log);
    RunOptions options{{"NP"}};
    options.environment = {{"BWLOGSUM_LPT1", "|lp -d office"}, {"CUPS_SERVER", spooler.socket()}};
    bool sent = false;
    options.while_running = [&](int pid) {
      // Once the log has been read, the report is made.
      bool read = false;
      const auto making_the_report = [&] {
        if (has_open(pid, "/BW.LOG")) read = true;
        return read && !has_open(pid, "/BW.LOG");
      };
      if (wait_until(making_the_report)) sent = ::kill(pid, signal_number) == 0;
    };
    const ProgramRun run = run_program(board.path(), options);
    ASSERT_TRUE(sent) << "the log was read before the test looked";
    EXPECT_EQ(run.signal, signal_number) << run.exit_status << run.errors;
    EXPECT_EQ(run.errors.find("request id"), std::string::npos) << run.errors;
    EXPECT_EQ(board.read("BW.LOG"), log);
  }
  EXPECT_EQ(spooler.jobs(), "");
  EXPECT_FALSE(fs::exists(spool_root / "out" / "office.prn"));
}

}  // namespace
}  // namespace bw::testing
