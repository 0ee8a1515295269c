// Runs of the built program on a real terminal: tmux at 80x25 with the status line off.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "process.h"
#include "sample_runs.h"
#include "std_regex.h"
#include "tmux.h"

namespace bw::testing {
namespace {

const std::string kBullet = "\u25A0";

std::string text_of(const std::vector<ScreenCell>& row) {
  std::string text;
  for (const auto& cell : row) text += cell.glyph;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

class TerminalRun : public OnATerminalAtTheRunDay {
 protected:
  ScratchDir dir;
};

TEST_F(TerminalRun, BannerOptionsAndProgressCellByCellInColour) {
  dir.write("BW.LOG", kSampleLog);
  TmuxSession terminal(program_on_run_day("NFNULL:"), dir.path());
  ASSERT_EQ(terminal.wait_exit(), 0);
  const auto screen = decode_capture(terminal.capture(true));
  ASSERT_GE(screen.size(), 25u);

  struct Row {
    int row;
    std::string text;  // a regular expression
    int colour;        // foreground of its first cell, on black
  };
  const Row rows[] = {
      {1, "", 7},
      {2, kBullet + " Brindlewharf Log Summary firing up at 09:05:4\\d 06-15-1991", 14},
      {6, "", 7},
      {7, kBullet + " Log renaming disabled\\.", 15},
      {8, kBullet + " Output to file \\(NULL:\\) requested\\.", 15},
      {9, kBullet + " Reading BW\\.LOG\\.\\.\\. done!", 12},
      {10, kBullet + " Producing log summary\\.\\.\\. done!", 12},
      {11, "", 7},
      {12,
       kBullet + " BW-Logsum down at 09:05:4\\d 06-15-1991\\. We hope you've registered "
                 "Brindlewharf!",
       14},
      {13, "", 7},
      {14, "", 7},
      {25, "", 7},
  };
  for (const Row& r : rows) {
    const auto& cells = screen[static_cast<std::size_t>(r.row - 1)];
    EXPECT_TRUE(std::regex_match(text_of(cells), std::regex(r.text)))
        << "row " << r.row << ": [" << text_of(cells) << "]";
    if (!r.text.empty()) {
      int last = 80;
      while (last > 0 && cells[static_cast<std::size_t>(last - 1)].glyph == " ") --last;
      for (int column = 0; column < last; ++column) {
        EXPECT_EQ(cells[static_cast<std::size_t>(column)].foreground, r.colour)
            << "row " << r.row << " column " << column + 1;
        EXPECT_EQ(cells[static_cast<std::size_t>(column)].background, 0);
        EXPECT_FALSE(cells[static_cast<std::size_t>(column)].blink);
      }
    }
  }
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(text_of(screen[static_cast<std::size_t>(row - 1)]).substr(0, 2), "  ");
    EXPECT_GT(text_of(screen[static_cast<std::size_t>(row - 1)]).size(), 2u);
    EXPECT_EQ(screen[static_cast<std::size_t>(row - 1)][2].foreground, 14);
  }
  // The farewell line filled the width, so the cursor wrapped and the line end left a row empty.
  EXPECT_EQ(terminal.cursor(), std::make_pair(14, 1));
}

TEST_F(TerminalRun, TheRenameLineSaysDoneOnlyOnceTheLogIsArchived) {
  const struct {
    const char* what;
    bool archive_exists;
    int status;
    std::string row_after;  // the row below the rename line: a regular expression
  } cases[] = {
      {"renamed", false, 0, ""},
      {"the archive exists", true, 58, "Error 58  at pgm-ctr: \\d+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    scratch.write("BW.LOG", kSampleLog);
    if (c.archive_exists) scratch.write("BW140691.LOG", "an older log");
    TmuxSession terminal(program_on_run_day("FNULL:"), scratch.path());
    EXPECT_EQ(terminal.wait_exit(), c.status) << terminal.capture();
    const auto screen = decode_capture(terminal.capture(true));
    const std::string renaming = kBullet + " Renaming log file...";
    const auto line = std::find_if(screen.begin(), screen.end(), [&](const auto& row) {
      return text_of(row).rfind(renaming, 0) == 0;
    });
    if (line == screen.end() || line + 1 == screen.end()) {
      ADD_FAILURE() << "no rename line with a row below it:\n" << terminal.capture();
      continue;
    }
    EXPECT_EQ(text_of(*line), c.status == 0 ? renaming + " done!" : renaming);
    EXPECT_EQ((*line)[0].foreground, 12);
    EXPECT_TRUE(std::regex_match(text_of(*(line + 1)), std::regex(c.row_after)))
        << text_of(*(line + 1));
    if (c.status != 0) {
      // The error report has no line end of its own: the view ends the line, and the failure's
      // line on standard error starts the next row.
      if (line + 2 == screen.end()) {
        ADD_FAILURE() << "no row below the error report:\n" << terminal.capture();
      } else {
        EXPECT_EQ(text_of(*(line + 2)).rfind("bwlogsum: error 58: file already exists", 0), 0u)
            << terminal.capture();
      }
    }
    EXPECT_EQ(scratch.read("BW140691.LOG"), c.archive_exists ? "an older log" : kSampleLog);
  }
}

TEST_F(TerminalRun, EscapeSequencesInTheLogReachTheTerminalOnlyAsGlyphs) {
  dir.write("BW.LOG",
            "> Jun 14 10:00:00 Nd1  \x1b[2J\x1b[31mEvil\x01 on-line at 2400 baud\r\n"
            "> Jun 14 10:01:00 Nd1  Running DOS door \x1b[2J\x1b[H\r\n"
            "> Jun 14 10:05:00 Nd1  User off-line\r\n");
  TmuxSession terminal(program_on_run_day("NFSCRN:"), dir.path());
  ASSERT_EQ(terminal.wait_exit(), 0);
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("----- User:  \u2190[2J\u2190[31mEvil\u263A"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Running DOS door \u2190[2J\u2190[H"), std::string::npos) << screen;
  for (const auto& row : decode_capture(terminal.capture(true))) {
    for (const auto& cell : row) EXPECT_NE(cell.foreground, 4) << "no ESC [31m took effect";
  }

  // Had the terminal obeyed a clear or a cursor move, it would no longer show what the console
  // holds: the transcript of the same run without a terminal gives the console's last screen.
  RunOptions options{.arguments = {"NFSCRN:"}, .fake_time = kRunDay};
  const ProgramRun plain = run_program(dir.path(), options);
  std::vector<std::string> transcript;
  std::istringstream in(plain.output);
  for (std::string line; std::getline(in, line);) transcript.push_back(line);
  ASSERT_GE(transcript.size(), 24u);
  const auto rows = terminal.rows();
  for (int row = 0; row < 24; ++row) {
    EXPECT_EQ(rows[static_cast<std::size_t>(row)],
              transcript[transcript.size() - 24 + static_cast<std::size_t>(row)])
        << "row " << row + 1;
  }
}

TEST_F(TerminalRun, LongNamePushesTheProgressTextOntoTheNextRow) {
  const std::string name(70, 'X');
  dir.write("BW.LOG", "> Jun 14 10:00:00 Nd1  " + name + " on-line at 2400 baud\r\n");
  TmuxSession terminal(program_on_run_day("NFNULL:"), dir.path());
  ASSERT_EQ(terminal.wait_exit(), 0);
  const auto rows = terminal.rows();
  ASSERT_GE(rows.size(), 11u);
  EXPECT_EQ(rows[8], kBullet + " Reading BW.LOG... done!");
  // The name stood alone on the row below the progress row; the next lines overwrote its start.
  EXPECT_EQ(rows[9], kBullet + " Producing log summary... done!" + std::string(38, 'X') + ")");
}

TEST_F(TerminalRun, ScreenReportWaitsForAKeyAfterEachOfTheFirstFourSections) {
  dir.write("BW.LOG", kSampleLog);
  TmuxSession terminal(program_on_run_day("NS"), dir.path());
  const std::string& prompt = kPause;
  const std::vector<std::string> keys = {"Space", "Enter", "F1", "x"};
  const std::vector<std::string> section_before = {"2400   Ada Quill             23:50 for",
                                                   "ADVENT.ZIP    MAPS.ARC", "NEWS.TXT",
                                                   "Msg #3 on Sysop"};
  for (std::size_t pause = 0; pause < keys.size(); ++pause) {
    ASSERT_TRUE(terminal.wait_for(section_before[pause])) << terminal.capture();
    ASSERT_TRUE(terminal.wait_for(prompt)) << "pause " << pause + 1 << "\n" << terminal.capture();
    // Still waiting: the next section has not begun.
    EXPECT_FALSE(terminal.wait_exit(300).has_value());
    const auto rows = terminal.rows();
    int prompts = 0;
    for (const auto& row : rows) prompts += row == prompt;
    EXPECT_GE(prompts, 1);
    const auto cells = decode_capture(terminal.capture(true));
    for (const auto& row : cells) {
      if (text_of(row) == prompt) {
        EXPECT_EQ(row[0].foreground, 14) << "the prompt is yellow";
      }
    }
    terminal.send_keys({keys[pause]});
    if (pause + 1 < keys.size()) {
      ASSERT_TRUE(terminal.wait_for(section_before[pause + 1])) << terminal.capture();
    }
  }
  ASSERT_EQ(terminal.wait_exit(), 0) << terminal.capture();
  const auto rows = terminal.rows();
  const auto shell = std::find(rows.begin(), rows.end(), "Shell to DOS");
  ASSERT_NE(shell, rows.end()) << terminal.capture();
  EXPECT_EQ(*(shell + 1), "done!");
  const auto cells = decode_capture(terminal.capture(true));
  EXPECT_EQ(cells[static_cast<std::size_t>(shell - rows.begin())][0].foreground, 10)
      << "the report is light green";
}

TEST_F(TerminalRun, ScreenDoesNotStayBehindWhileThePrinterIsSlow) {
  std::string log;
  for (int i = 0; i < 3000; ++i) {
    log += "> Jun 14 10:00:00 Nd1  Caller " + std::to_string(i) + " on-line at 2400 baud\r\n";
    log += "> Jun 14 10:05:00 Nd1  User off-line\r\n";
  }
  dir.write("BW.LOG", log);
  // A printer that takes the first pipeful and then nothing until the test starts reading.
  const std::string printer = (dir / "printer").string();
  ASSERT_EQ(mkfifo(printer.c_str(), 0600), 0);
  const int fifo = open(printer.c_str(), O_RDWR);
  ASSERT_GE(fifo, 0);
  TmuxSession terminal("BWLOGSUM_LPT1=" + printer + " " + program_on_run_day("N"), dir.path());
  EXPECT_TRUE(terminal.wait_for(kBullet + " Producing log summary... ", 2500))
      << "the console must show what the program is doing while the printer stalls\n"
      << terminal.capture();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[4096];
    fcntl(fifo, F_SETFL, O_NONBLOCK);
    while (!done) {
      if (read(fifo, buffer, sizeof buffer) <= 0) usleep(1000);
    }
  });
  const auto status = terminal.wait_exit();
  done = true;
  reader.join();
  close(fifo);
  EXPECT_EQ(status, 0) << terminal.capture();
}

// While a long log is read the progress row shows the callers met so far, not only "done!" at
// the end: the run is stopped now and then during the scan, and the screen it drew looked at.
TEST_F(TerminalRun, TheProgressRowShowsTheCallersWhileALongLogIsRead) {
  dir.write("BW.LOG", many_calls(100000));
  TmuxSession terminal("echo $$ > pid; exec " + program_on_run_day("NFNULL:"), dir.path());
  ASSERT_TRUE(wait_until([&] { return !dir.read("pid").empty(); }, 10000));
  const int pid = std::stoi(dir.read("pid"));
  ASSERT_TRUE(wait_until([&] { return has_open(pid, "/BW.LOG") || process_ended(pid); }, 10000, 1));
  const std::string reading = kBullet + " Reading BW.LOG...";
  std::string progress;  // the progress row as last seen stopped, after its words
  while (progress.find("done!") == std::string::npos &&
         progress.find("Caller") == std::string::npos && !process_ended(pid)) {
    if (::kill(pid, SIGSTOP) != 0) break;
    wait_until([&] { return process_stopped(pid) || process_ended(pid); }, 5000, 1);
    for (const std::string& row : terminal.rows()) {
      if (row.starts_with(reading)) progress = row.substr(reading.size());
    }
    ::kill(pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(std::regex_match(progress, std::regex(" \\(Caller \\d{7}\\)")))
      << "the progress row showed \"" << progress << "\" while the log was read";
  EXPECT_EQ(terminal.wait_exit(), 0) << terminal.capture();
}

TEST_F(TerminalRun, TerminalIsLeftAsFound) {
  dir.write("BW.LOG", kSampleLog);
  TmuxSession terminal("stty -g > before; " + program_on_run_day("NFNULL:") +
                           "; stty -g > after; seq 1 40; printf last",
                       dir.path());
  ASSERT_EQ(terminal.wait_exit(), 0);
  EXPECT_EQ(dir.read("before"), dir.read("after"));
  const auto rows = terminal.rows();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[24], "last") << "the whole screen scrolls again: no scroll region is left";
  EXPECT_EQ(rows[23], "40");
}

// On a terminal the failure's line on standard error, with its hint, comes once the console has
// given the terminal back: on the row below the screen's error line. The screen above it is the
// one a run whose standard error goes elsewhere leaves, and the terminal is as it was found.
TEST_F(TerminalRun, AFailureOnATerminalIsToldBelowTheScreenToo) {
  // A first run on a machine without the printer: LPT1: names a device that does not exist.
  const auto first_run = [](const ScratchDir& board) {
    return "BWLOGSUM_LPT1=" + (board / "lp0").string() + " " + program_on_run_day("NP");
  };
  const int wide = 160;  // the line on one row, to be compared whole
  ScratchDir aside;
  aside.write("BW.LOG", kSampleLog);
  TmuxSession quiet(first_run(aside) + " 2>errors.txt", aside.path(), wide);
  ASSERT_EQ(quiet.wait_exit(), 24);

  dir.write("BW.LOG", kSampleLog);
  TmuxSession terminal(
      "stty -g > before; " + first_run(dir) + "; echo $? > status; stty -g > after", dir.path(),
      wide);
  ASSERT_TRUE(wait_until([&] { return !dir.read("after").empty(); }, 20000)) << terminal.capture();
  EXPECT_EQ(dir.read("status"), "24\n");
  EXPECT_EQ(dir.read("after"), dir.read("before")) << "the terminal's modes are given back";
  EXPECT_EQ(modes(terminal), kGivenBack);

  // The seconds of the banner's time may differ between the runs.
  const auto screen_of = [](const TmuxSession& pane) {
    std::vector<std::string> rows = pane.rows();
    for (std::string& row : rows)
      row = std::regex_replace(row, std::regex("\\d\\d:\\d\\d:\\d\\d"), "T");
    return rows;
  };
  const std::vector<std::string> rows = screen_of(terminal);
  const std::vector<std::string> alone = screen_of(quiet);
  const auto error_row = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
    return row.rfind("Error 24  at pgm-ctr: ", 0) == 0;
  });
  ASSERT_NE(error_row, rows.end()) << terminal.capture();
  const auto below = static_cast<std::size_t>(error_row - rows.begin()) + 1;
  ASSERT_LT(below, rows.size());
  ASSERT_GE(alone.size(), below);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(below)),
            std::vector<std::string>(alone.begin(), alone.begin() + static_cast<long>(below)));
  const std::string told = "bwlogsum: error 24: device time-out (program location " +
                           error_row->substr(std::string("Error 24  at pgm-ctr: ").size()) +
                           "); the printer LPT1: is " + (dir / "lp0").string() +
                           " (from BWLOGSUM_LPT1): no such file or directory";
  EXPECT_EQ(rows[below], told) << terminal.capture();
  std::string told_aside = told;
  told_aside.replace(told_aside.find(dir.path().string()), dir.path().string().size(),
                     aside.path().string());
  EXPECT_EQ(aside.read("errors.txt"), told_aside + "\n");
}

}  // namespace
}  // namespace bw::testing
