/*
 * Runs a command in the one pane of a private tmux server, types keys into it and reads its screen
 * back, all through tmux command lines given to a shell. The constructor starts the pane held,
 * puts a guard on the server, sets the options and only then signals the command to start. The
 * waits poll the screen, or the status file to which the pane's shell writes the exit status.
 * Destruction ends the pane and the server before it removes that file. A decoder turns captures
 * with escapes into rows of coloured cells.
 */
#include "tmux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "shell.h"

namespace bw::testing {

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

bool TmuxSession::available() { return have_command("tmux"); }

TmuxSession::TmuxSession(const std::string& command, const std::filesystem::path& dir, int width,
                         int height) {
  // The process id and the counter together keep socket and status file apart for sessions of one
  // process and of tests running in parallel.
  static std::atomic<int> counter{0};
  socket_ = "bwlogsum-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  status_file_ = "/tmp/" + socket_ + ".status";
  // A file left over under the same name would make wait_exit() return an old status at once.
  std::remove(status_file_.c_str());
  // The pane starts held, so that options are set before the command draws anything, and it
  // stays after the command without writing anything more, so the last screen can be read.
  const std::string wrapped = "tmux -L " + socket_ + " wait-for go; /bin/sh -c " + quoted(command) +
                              "; echo $? > " + status_file_ + "; exec sleep 100000";
  tmux("-f /dev/null new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
       " -c " + quoted(dir.string()) + " " + quoted(wrapped));
  // After new-session, since the guard asks the running server for its pids, and before the go
  // signal, so that the command doesn't start unguarded.
  guard_ = std::make_unique<TmuxServerGuard>(socket_);
  tmux("set -g status off");
  tmux("resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
  tmux("wait-for -S go");
}

TmuxSession::~TmuxSession() {
  // The pane's shell has to end first: still running, it could write the status file again after
  // the removal.
  guard_.reset();
  std::remove(status_file_.c_str());
}

TmuxServerGuard::TmuxServerGuard(std::string socket) : socket_(std::move(socket)) {
  std::istringstream pids(
      shell("tmux -L " + socket_ + " display -p '#{pid} #{pane_pid}' 2>/dev/null").output);
  pids >> server_ >> pane_;
  // A pid can be reused, so its start time is kept with it to tell this process from a later one.
  server_start_ = process_start_time(server_);
  pane_start_ = process_start_time(pane_);
  // The watcher reads its pipe until the guard says "done", or until the pipe's end, which is
  // the test process gone. Made before the fork, which then allocates nothing.
  int ends[2];
  if (server_ <= 0 || pane_ <= 0 || ::pipe2(ends, O_CLOEXEC) != 0) return;
  // At the pipe's end `read` leaves `said` empty, which is not "done", so the kills run. The minus
  // sign before the pane's pid makes it name a process group.
  const std::string script = "read said <&3; [ \"$said\" = done ] || { kill -KILL -" +
                             std::to_string(pane_) + " 2>/dev/null; tmux -L " + socket_ +
                             " kill-server 2>/dev/null; }";
  const char* const argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    // Out of the test's tree (its parent ends at once), which a time-out kills whole.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    // Nothing of the test's but the pipe: a descriptor it holds stays the test's alone.
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    // dup2 of a descriptor onto itself does nothing and would leave close-on-exec set, so the flag
    // is cleared by hand. The close_range below also drops the watcher's own copy of the write
    // end, which would otherwise keep the pipe from ever ending.
    if (ends[0] == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else {
      ::dup2(ends[0], 3);
    }
    ::close_range(4, ~0U, 0);
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(ends[0]);
  if (child < 0) {
    ::close(ends[1]);
    return;
  }
  ::waitpid(child, nullptr, 0);
  watcher_ = ends[1];
}

TmuxServerGuard::~TmuxServerGuard() {
  if (watcher_ >= 0) {
    (void)!::write(watcher_, "done\n", 5);
    ::close(watcher_);
  }
  end_session(pane_, pane_start_);
  shell("tmux -L " + socket_ + " kill-server 2>/dev/null");
  // A different start time means that the pid now belongs to another process, which the SIGKILL
  // below must not hit.
  const auto gone = [&] {
    return process_ended(server_) || process_start_time(server_) != server_start_;
  };
  if (server_ > 0 && !wait_until(gone, 1000, 5)) ::kill(server_, SIGKILL);
}

std::string TmuxSession::tmux(const std::string& arguments) const {
  return shell("LANG=C.UTF-8 tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null").output;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::string arguments = "send-keys";
  for (const auto& key : keys) {
    arguments += ' ';
    arguments += quoted(key);
  }
  tmux(arguments);
}

// With -l tmux types the characters as they are: "Enter" is five letters here, but a key press in
// send_keys().
void TmuxSession::send_literal(const std::string& text) { tmux("send-keys -l " + quoted(text)); }

std::string TmuxSession::capture(bool escapes) const {
  return tmux(std::string("capture-pane -p -N") + (escapes ? " -e" : ""));
}

std::vector<std::string> TmuxSession::rows() const {
  std::vector<std::string> rows;
  std::istringstream in(capture());
  for (std::string line; std::getline(in, line);) {
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

bool TmuxSession::wait_for(const std::string& text, int timeout_ms) const {
  // Only the sleeps count towards the time-out, so the real wait is longer by the time the
  // captures take. Rows are separated by line ends, so `text` has to stand within one row.
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (capture().find(text) != std::string::npos) return true;
    sleep_ms(20);
  }
  return false;
}

std::optional<int> TmuxSession::wait_exit(int timeout_ms) const {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (FILE* file = std::fopen(status_file_.c_str(), "r")) {
      int status = -1;
      // The shell creates the file before echo fills it; an empty file reads no number, and the
      // polling goes on.
      const int read = std::fscanf(file, "%d", &status);
      std::fclose(file);
      if (read == 1) return status;
    }
    sleep_ms(20);
  }
  return std::nullopt;
}

std::pair<int, int> TmuxSession::cursor() const {
  const std::string position = display("#{cursor_y} #{cursor_x}");
  int y = 0, x = 0;
  std::sscanf(position.c_str(), "%d %d", &y, &x);
  return {y + 1, x + 1};
}

std::string TmuxSession::display(const std::string& format) const {
  std::string value = tmux("display -p " + quoted(format));
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

void TmuxSession::resize(int width, int height) {
  tmux("resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
}

void TmuxSession::hang_up() { tmux("kill-session"); }

namespace {

// ANSI colour index to PC colour number (PC: 1 blue, 3 cyan, 4 red, 6 brown).
int pc_colour(int ansi) {
  // The two numberings differ by swapping the lowest and highest of three bits: 6 (110) becomes 3
  // (011).
  static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[ansi & 7];
}

void apply_sgr(const std::string& parameters, ScreenCell& pen) {
  std::vector<int> values;
  std::stringstream in(parameters);
  // An empty parameter counts as 0, a reset: "5;;31" gives 5, 0, 31.
  for (std::string part; std::getline(in, part, ';');)
    values.push_back(part.empty() ? 0 : std::stoi(part));
  if (values.empty()) values.push_back(0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      pen = ScreenCell{};
    } else if (v == 5) {
      pen.blink = true;
    } else if (v == 25) {
      pen.blink = false;
    } else if (v >= 30 && v <= 37) {
      pen.foreground = pc_colour(v - 30);
    } else if (v == 39) {
      pen.foreground = 7;
    } else if (v >= 40 && v <= 47) {
      pen.background = pc_colour(v - 40);
    } else if (v == 49) {
      pen.background = 0;
    } else if (v >= 90 && v <= 97) {
      pen.foreground = pc_colour(v - 90) + 8;
    } else if (v >= 100 && v <= 107) {
      pen.background = pc_colour(v - 100);
    } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
      // Indexed colour: 38;5;12 gives pc_colour(4) + 8 = 9, and an index from 16 up gives 7. Both
      // extra values are skipped, or the 5 would be taken for blink.
      const int index = values[i + 2];
      const int colour = index < 8 ? pc_colour(index) : index < 16 ? pc_colour(index - 8) + 8 : 7;
      (v == 38 ? pen.foreground : pen.background) = colour;
      i += 2;
    }
  }
}

}  // namespace

std::vector<std::vector<ScreenCell>> decode_capture(const std::string& capture, int width) {
  std::vector<std::vector<ScreenCell>> rows;
  std::istringstream in(capture);
  // Declared outside the loop, since colours set in one row stay in force in the next until a
  // sequence changes them.
  ScreenCell pen;
  for (std::string line; std::getline(in, line);) {
    std::vector<ScreenCell> row;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find('m', i);
        if (end == std::string::npos) break;
        apply_sgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      std::size_t length = 1;
      // The lead byte of a UTF-8 character tells its length, so that a box-drawing character
      // starting with 0xE2 takes three bytes but fills one cell.
      const auto lead = static_cast<unsigned char>(line[i]);
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      ScreenCell cell = pen;
      cell.glyph = line.substr(i, length);
      row.push_back(cell);
      i += length;
    }
    // Blanks that tmux leaves out at the end of a row carry the default colours.
    while (static_cast<int>(row.size()) < width) row.push_back(ScreenCell{" ", 7, 0, false});
    rows.push_back(row);
  }
  return rows;
}

}  // namespace bw::testing
