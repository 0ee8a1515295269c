#pragma once
// A real terminal for tests: a private tmux server at a fixed size with the status line off,
// running one command in its only pane. The pane stays after the command ends, untouched, so
// the screen it left can still be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process.h"

namespace bw::testing {

// Ends a test's private tmux server, whatever happened in the test: at the guard's own end,
// every process of its pane's session is killed (a program that spins in a signal handler
// among them), then the server, by kill-server on its socket and, should it still be there, by
// its pid. Should the test process die first (a time-out of ctest's), a watcher process of the
// guard's own, outside the test's process tree, kills the pane's process group and the server.
class TmuxServerGuard {
 public:
  // Once the server runs, with its one pane.
  explicit TmuxServerGuard(std::string socket);
  ~TmuxServerGuard();
  TmuxServerGuard(const TmuxServerGuard&) = delete;
  TmuxServerGuard& operator=(const TmuxServerGuard&) = delete;

 private:
  std::string socket_;
  int server_ = 0, pane_ = 0;
  unsigned long long server_start_ = 0, pane_start_ = 0;
  int watcher_ = -1;  // the write end of the watcher's pipe
};

class TmuxSession {
 public:
  // `command` runs through /bin/sh in `dir`.
  TmuxSession(const std::string& command, const std::filesystem::path& dir, int width = 80,
              int height = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool available();

  void send_keys(const std::vector<std::string>& keys);  // tmux key names, e.g. "Enter", "F1"
  void send_literal(const std::string& text);
  // The screen as text (one line per row), or with SGR escapes when `escapes` is set.
  std::string capture(bool escapes = false) const;
  std::vector<std::string> rows() const;
  // Waits until the screen holds `text`; false after the time-out.
  bool wait_for(const std::string& text, int timeout_ms = 10000) const;
  // Waits for the command to end and returns its exit status (nullopt on time-out).
  std::optional<int> wait_exit(int timeout_ms = 30000) const;
  // The cursor as tmux sees it, 1-based.
  std::pair<int, int> cursor() const;
  // A tmux format of the pane, e.g. "#{wrap_flag}" or "#{scroll_region_lower}".
  std::string display(const std::string& format) const;
  // The terminal at a new size, as when its window is resized.
  void resize(int width, int height);
  // The terminal goes away, as when its window is closed: the pane's processes get a hang-up.
  void hang_up();

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
  std::string status_file_;
  std::unique_ptr<TmuxServerGuard> guard_;
};

// The terminal's wrap flag and scroll region, as tmux shows them: as the program draws the
// screen, and as it gives it back.
inline std::string modes(const TmuxSession& terminal) {
  return terminal.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}");
}
inline constexpr const char* kDrawn = "0 0 23";      // wrap off, the window's rows scroll
inline constexpr const char* kGivenBack = "1 0 24";  // wrap on, no scroll region

// Tests of runs on a terminal under the fixed clock: they skip where tmux or libfaketime is
// not installed.
class OnATerminalAtTheRunDay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (fake_clock_library().empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

// One cell of a capture with escapes: its character (UTF-8) and its SGR colours.
struct ScreenCell {
  std::string glyph;
  int foreground = 7;  // PC colour number 0-15
  int background = 0;
  bool blink = false;
};
// Decodes `capture -e` output into rows of cells (80 per row, padded with blanks).
std::vector<std::vector<ScreenCell>> decode_capture(const std::string& capture, int width = 80);

}  // namespace bw::testing
