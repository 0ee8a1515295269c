// Runs of the built program as a user's shell and scripts make them, for the rules on borrowing
// the terminal: the terminal only when it is the output and the job is in the foreground, a
// terminal that goes away, pipes that close, limits that keep the drawing thread from starting,
// text from the log that holds controls, job control and resizing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "texts.h"
#include "tmux.h"

namespace bw::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "\u25A0 Brindlewharf Log Summary firing up at ";

// The transcript of the same run without a terminal.
std::string plain_transcript(const std::string& log, const std::string& argument) {
  return reference_run(log, argument, kRunDay).run.output;
}

// An interactive shell with job control in a tmux pane of 80x25.
class ShellInTmux : public OnATerminalAtTheRunDay {
 protected:
  void SetUp() override {
    OnATerminalAtTheRunDay::SetUp();
    if (IsSkipped()) return;
    dir.write("BW.LOG", kSampleLog);
    terminal = std::make_unique<TmuxSession>("PS1='$ ' exec sh -i", dir.path());
    ASSERT_TRUE(terminal->wait_for("$"));
  }
  void type(const std::string& line) {
    terminal->send_literal(line);
    terminal->send_keys({"Enter"});
  }
  // Waits for a file that the typed line writes last.
  std::string written(const std::string& name, int timeout_ms = 10000) {
    wait_until([&] { return !dir.read(name).empty(); }, timeout_ms);
    return dir.read(name);
  }
  ScratchDir dir;
  std::unique_ptr<TmuxSession> terminal;
};

TEST_F(ShellInTmux, OutputThatIsNotTheTerminalGetsTheTranscriptAndLeavesTheTerminalAlone) {
  const std::string transcript = without_seconds(plain_transcript(kSampleLog, "NFNULL:"));
  const struct {
    const char* what;
    std::string line;  // writes the transcript to "out"
  } cases[] = {
      {"a background job, its output redirected",
       program_on_run_day("NFNULL:") + " > out 2>&1 & wait $!"},
      {"a pipe into cat", program_on_run_day("NFNULL:") + " | cat > out"},
      {"the output redirected", program_on_run_day("NFNULL:") + " > out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"out", "status", "before", "after"}) fs::remove(dir / name);
    type("stty -g > before; " + c.line + "; echo $? > status; stty -g > after");
    EXPECT_EQ(written("status"), "0\n") << terminal->capture();
    EXPECT_EQ(without_seconds(dir.read("out")), transcript);
    EXPECT_EQ(written("after"), dir.read("before")) << "the terminal's modes";
    EXPECT_EQ(modes(*terminal), kGivenBack);
    EXPECT_EQ(terminal->capture().find(kBanner), std::string::npos) << "drawn on the terminal";
  }
}

TEST_F(ShellInTmux, ABackgroundJobWritesTheTranscriptToTheTerminal) {
  type("stty -g > before; " + program_on_run_day("NFNULL:") +
       " & wait $!; echo $? > status; stty -g > after");
  ASSERT_EQ(written("status"), "0\n") << terminal->capture();
  ASSERT_EQ(written("after"), dir.read("before"));
  EXPECT_EQ(modes(*terminal), kGivenBack);
  const std::string screen = terminal->capture();
  EXPECT_NE(screen.find(kBanner), std::string::npos) << screen;
  EXPECT_NE(screen.find("We hope you've registered Brindlewharf!"), std::string::npos) << screen;

  // A drawn screen shows the same words, in colour. Here the rows from the banner to the farewell
  // are the transcript's lines, in the terminal's own colours.
  const auto transcript = lines_of(without_seconds(plain_transcript(kSampleLog, "NFNULL:")));
  const auto starts_with_banner = [](const std::string& line) { return line.starts_with(kBanner); };
  const auto banner = std::find_if(transcript.begin(), transcript.end(), starts_with_banner);
  const auto farewell = std::find_if(banner, transcript.end(), [](const std::string& line) {
    return line.find("BW-Logsum down at") != std::string::npos;
  });
  ASSERT_NE(farewell, transcript.end());
  const std::vector<std::string> told(banner, farewell + 1);
  const auto rows = terminal->rows();
  const auto at = static_cast<std::size_t>(
      std::find_if(rows.begin(), rows.end(), starts_with_banner) - rows.begin());
  ASSERT_LE(at + told.size(), rows.size()) << screen;
  std::vector<std::string> shown;
  for (std::size_t row = at; row < at + told.size(); ++row) {
    shown.push_back(without_seconds(rows[row]));
  }
  EXPECT_EQ(shown, told);
  const auto cells = decode_capture(terminal->capture(true));
  for (std::size_t row = at; row < at + told.size() && row < cells.size(); ++row) {
    EXPECT_TRUE(std::all_of(
        cells[row].begin(), cells[row].end(),
        [](const ScreenCell& cell) { return cell.foreground == 7 && cell.background == 0; }))
        << "row " << row + 1 << " in colour";
  }
}

// Every way job control stops the program at a pause gives the terminal back as it was found
// while it is stopped, and the same screen on fg: Ctrl-Z, and the signals that the terminal
// sends a job that reads or writes it from the background, sent here at a pause.
TEST_F(ShellInTmux, StoppedAtAPauseAndBroughtBackItShowsTheSameScreen) {
  const struct {
    const char* what;
    int signal_number;  // sent to the program; 0 for Ctrl-Z typed
  } cases[] = {{"Ctrl-Z", 0}, {"SIGTTOU", SIGTTOU}, {"SIGTTIN", SIGTTIN}};
  dir.write("run.sh", "echo $$ > pid; exec " + program_on_run_day("S") + "\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"pid", "before", "during", "status", "BW140691.LOG"}) {
      fs::remove(dir / name);
    }
    dir.write("BW.LOG", kSampleLog);
    terminal = std::make_unique<TmuxSession>("PS1='$ ' exec sh -i", dir.path());
    ASSERT_TRUE(terminal->wait_for("$"));
    type("stty -g > before; sh run.sh");
    ASSERT_TRUE(terminal->wait_for(kPause)) << terminal->capture();
    const std::string paused = terminal->capture();
    if (c.signal_number == 0) {
      terminal->send_keys({"C-z"});
    } else {
      ASSERT_EQ(kill(std::stoi(written("pid")), c.signal_number), 0);
    }
    ASSERT_TRUE(terminal->wait_for("Stopped")) << terminal->capture();
    type("stty -g > during");
    ASSERT_EQ(written("during"), dir.read("before")) << "the modes are the shell's while stopped";
    EXPECT_EQ(modes(*terminal), kGivenBack);

    type("fg; echo $? > status");
    ASSERT_TRUE(wait_until([&] { return terminal->capture() == paused; }))
        << "after fg:\n"
        << terminal->capture() << "\nbefore the stop:\n"
        << paused;
    EXPECT_EQ(modes(*terminal), kDrawn);
    // Keys count without Enter again: one key ends each pause.
    for (int pause = 1; pause <= 4; ++pause) {
      const std::string before_key = terminal->capture();
      terminal->send_keys({"x"});
      ASSERT_TRUE(wait_until([&] { return terminal->capture() != before_key; })) << pause;
    }
    EXPECT_EQ(written("status"), "0\n") << terminal->capture();
    EXPECT_EQ(modes(*terminal), kGivenBack);
    EXPECT_EQ(dir.read("BW140691.LOG"), kSampleLog);
  }
}

TEST_F(ShellInTmux, ResizedAtAPauseItShowsTheModelFittedToTheNewSize) {
  type(program_on_run_day("NS") + "; echo $? > status");
  ASSERT_TRUE(terminal->wait_for(kPause)) << terminal->capture();
  const std::vector<std::string> paused = terminal->rows();
  ASSERT_EQ(paused.size(), 25u);
  // Smaller than 80x25: the bottom rows of the model, cut at the right edge.
  terminal->resize(60, 20);
  std::vector<std::string> expected;
  for (int row = 6; row <= 25; ++row) {
    std::string text = paused[static_cast<std::size_t>(row - 1)].substr(0, 60);
    text.erase(text.find_last_not_of(' ') + 1);
    expected.push_back(text);
  }
  EXPECT_TRUE(wait_until([&] { return terminal->rows() == expected; })) << terminal->capture();
  terminal->resize(80, 25);
  EXPECT_TRUE(wait_until([&] { return terminal->rows() == paused; })) << terminal->capture();
  for (int pause = 1; pause <= 4; ++pause) terminal->send_keys({"x"});
  EXPECT_EQ(written("status"), "0\n") << terminal->capture();
}

// A process that holds the terminal: its shell's first word is `exec`, so that its pid is the
// shell's.
class TerminalRuns : public OnATerminalAtTheRunDay {};

// A log long enough that the run is still writing its report when the hang-up's signal lands.
TEST_F(TerminalRuns, AHangUpAtAPauseEndsTheRunNormally) {
  const std::string log = many_calls(3000);
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored" : "SIGHUP");
    ScratchDir dir;
    dir.write("BW.LOG", log);
    TmuxSession terminal(std::string(ignored ? "trap '' HUP; " : "") + "echo $$ > pid; exec " +
                             program_on_run_day("S"),
                         dir.path());
    if (!terminal.wait_for(kPause)) {
      ADD_FAILURE() << "no pause:\n" << terminal.capture();
      continue;
    }
    const int pid = std::stoi(dir.read("pid"));
    terminal.hang_up();
    EXPECT_TRUE(wait_until([&] { return process_ended(pid); }, 5000)) << "still running";
    EXPECT_PRED_FORMAT2(same_bytes, dir.read("BW140691.LOG"), log) << "the log was not archived";
    EXPECT_FALSE(fs::exists(dir / "BW.LOG"));
  }
}

// The process of the built program whose directory is `dir`; 0 when there is none.
int program_running_in(const fs::path& dir) {
  const fs::path program = fs::canonical(BWLOGSUM_EXE);
  const fs::path where = fs::canonical(dir);
  std::error_code ignored;
  for (auto entry = fs::directory_iterator("/proc", ignored); entry != fs::directory_iterator();
       entry.increment(ignored)) {
    const std::string name = entry->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(entry->path() / "exe", ignored) == program &&
        fs::read_symlink(entry->path() / "cwd", ignored) == where) {
      return std::stoi(name);
    }
  }
  return 0;
}

int threads_of(int pid) {
  std::error_code ignored;
  const fs::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", ignored);
  return static_cast<int>(std::distance(tasks, fs::directory_iterator()));
}

// At a pause the program's thread waits for a key: a drawing thread, had one started, would be
// there beside it.
TEST_F(TerminalRuns, LimitsThatKeepTheDrawingThreadFromStartingEndTheRunAsUsual) {
  if (sanitized()) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  const struct {
    const char* what;
    std::function<std::string(ScratchDir&)> command;  // "" when this machine cannot make it
  } cases[] = {
      // Enough for the program, not for it and a thread's stack of the usual 8 MiB.
      {"12000 KiB of address space",
       [](ScratchDir&) {
         return "ulimit -s 8192; ulimit -v 12000; exec " + program_on_run_day("S");
       }},
      {"one process for the user, as nobody",
       [](ScratchDir& dir) -> std::string {
         if (geteuid() != 0 || !have_command("setpriv") || !have_command("prlimit")) return "";
         if (!others_can_execute(BWLOGSUM_EXE)) return "";  // as the other runs as nobody
         fs::permissions(dir.path(), fs::perms::all);
         return "exec setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 " +
                program_on_run_day("S");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", kSampleLog);
    const std::string command = c.command(dir);
    if (command.empty()) {
      std::printf("[ skipped  ] %s: needs root, setpriv, prlimit and a program nobody can run\n",
                  c.what);
      continue;
    }
    TmuxSession terminal("stty -g > before; (" + command + "); echo $? > status; stty -g > after",
                         dir.path());
    EXPECT_TRUE(terminal.wait_for(kPause)) << terminal.capture();
    int pid = 0;
    if (wait_until([&] { return (pid = program_running_in(dir.path())) != 0; }, 5000)) {
      EXPECT_EQ(threads_of(pid), 1) << "a drawing thread started";
    } else {
      ADD_FAILURE() << "the program was not found running";
    }
    // A key for each pause, until the run is over.
    EXPECT_TRUE(wait_until(
        [&] {
          terminal.send_keys({"x"});
          return !dir.read("after").empty();
        },
        20000, 100))
        << terminal.capture();
    EXPECT_EQ(dir.read("status"), "0\n") << terminal.capture();
    EXPECT_NE(terminal.capture().find("We hope you've registered"), std::string::npos);
    EXPECT_EQ(dir.read("after"), dir.read("before"));
    EXPECT_EQ(modes(terminal), kGivenBack);
  }
}

TEST_F(TerminalRuns, ANameThatHoldsControlsLeavesTheBannerInPlace) {
  const std::string log =
      "> Jun 14 09:12:00 Nd1  Form\x0c\x0b\x07"
      "Feed on-line at 2400 baud\r\n"
      "> Jun 14 09:20:00 Nd1  User off-line\r\n";
  ScratchDir dir;
  dir.write("BW.LOG", log);
  TmuxSession terminal(program_on_run_day("NFNULL:"), dir.path());
  ASSERT_EQ(terminal.wait_exit(), 0);
  const auto rows = terminal.rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[1].rfind(kBanner, 0), 0u) << terminal.capture();
  EXPECT_EQ(terminal.display("#{window_bell_flag}"), "0") << "the name rang the bell";

  // Without a terminal the report on the screen shows the name as its glyphs, and the rows of
  // the banner reach the transcript.
  const auto lines = lines_of(plain_transcript(log, "NFSCRN:"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind(kBanner, 0), 0u) << lines[1];
  // One column a byte: the rest of the call line still starts at column 30.
  const std::string call_row =
      "2400   Form\u2640\u2642\u2022Feed" + std::string(11, ' ') + "09:12 for 0 hrs 8 mins";
  EXPECT_NE(std::find(lines.begin(), lines.end(), call_row), lines.end());
}

// Pipes that close before the run ends, without a terminal.
TEST(ClosedPipes, TheRunGoesOnAndArchivesTheLog) {
  if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  const std::string many = many_calls(5000);
  const struct {
    const char* what;
    std::string log;
    std::string pipeline;  // `run` stands for the program
    std::function<void(const ScratchDir&, const ProgramRun&)> check;
  } cases[] = {
      {"the transcript into head -3", many, "run S </dev/null | head -3",
       [&](const ScratchDir&, const ProgramRun& result) {
         const auto whole = lines_of(without_seconds(plain_transcript(many, "S")));
         ASSERT_GT(whole.size(), 3u);
         EXPECT_EQ(lines_of(without_seconds(result.output)),
                   std::vector<std::string>(whole.begin(), whole.begin() + 3));
       }},
      {"the transcript into true", kSampleLog, "run Fr.txt | true",
       [](const ScratchDir& dir, const ProgramRun&) {
         EXPECT_EQ(dir.read("R.TXT"), kSampleReport);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("BW.LOG", c.log);
    const std::string script =
        "run() { " + program_command("\"$@\"") + "; echo $? > status; }; " + c.pipeline;
    RunOptions options{{"-c", script}, {}, kRunDay};
    options.program = "/bin/sh";
    const ProgramRun result = run_program(dir.path(), options);
    EXPECT_EQ(dir.read("status"), "0\n") << result.errors;
    EXPECT_EQ(dir.read("BW140691.LOG"), c.log);
    c.check(dir, result);
  }
}

}  // namespace
}  // namespace bw::testing
