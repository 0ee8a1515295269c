#pragma once
// Running the built program for real: in a scratch directory, without a terminal (its own
// session, standard input from /dev/null), optionally under a fixed clock.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bw::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // `text` with each "@" in it standing for the directory, as in a print command or a device.
  std::string at_dir(std::string text) const;
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

struct ProgramRun {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string output;  // standard output (the transcript)
  std::string errors;  // standard error
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // added to the test's own
  std::string fake_time;  // "YYYY-MM-DD hh:mm:ss" for a fixed clock, empty for the real one
  int timeout_seconds = 60;
  std::string program;  // the program to run, empty for build/bwlogsum
  // The ports' time-out in milliseconds (BWLOGSUM_PORT_TIMEOUT), short for a run that waits
  // for it; 0 for the program's own five seconds.
  int port_time_out_ms = 0;
  // Faults of the machine, set up in the child before the program starts.
  long long address_space_limit = 0;  // bytes of address space (RLIMIT_AS), 0 for no limit
  long long file_size_limit = 0;      // bytes a file may grow to (RLIMIT_FSIZE), 0 for no limit
  // Descriptors the program may have (RLIMIT_NOFILE), 0 for no limit. It then starts with
  // descriptors 0-2 alone, so the limit is what it has (besides those of the fixed clock).
  int open_files_limit = 0;
  std::vector<int> closed_descriptors;  // of 0-2, closed when the program starts
  // Signals the program starts with ignored, as a parent that ignores them (nohup) leaves them.
  std::vector<int> ignored_signals;
  bool as_nobody = false;  // run as the user and group nobody (see below)
  // Called on a thread of its own with the child's process id while the program runs, e.g. to
  // send it a signal or change its files; the run's result waits for it to return.
  std::function<void(int pid)> while_running;
};

// The user and group nobody, whom a run as_nobody is.
inline constexpr uid_t kNobody = 65534;
// Why this machine cannot run the built program as nobody (the tests are not root, or nobody
// cannot reach the program), or "" when it can.
std::string cannot_run_as_nobody();

// Sets `options` up for a run "NFRO/DAY.TXT" in `dir`, whose directory ro is then a file system
// mounted read-only, in a mount namespace of the run's own, under the real clock. Why this
// machine cannot make it (it needs root and unshare), or "".
std::string report_on_a_read_only_mount(const ScratchDir& dir, RunOptions& options);

// The ports' time-out of the runs that wait for it, as the port tests wait for it too.
inline constexpr int kShortPortTimeOutMs = 200;

// Runs build/bwlogsum, or options.program, in `dir` in a session of its own, without a
// controlling terminal.
ProgramRun run_program(const std::filesystem::path& dir, const RunOptions& options);

bool have_command(const std::string& name);

// Asks `done` every `every_ms` milliseconds until it holds; false when `timeout_ms` passed
// first.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000, int every_ms = 2);

// Whether the tests (and so the program) are built with the address sanitizer, whose runtime
// needs address space and descriptors of its own.
inline bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// A fixed clock is libfaketime preloaded into the program, not the `faketime` wrapper, whose
// semaphores in /dev/shm outlive a killed run and fail a later one that gets the same pid.
// The library's path, empty where it is not installed (tests that need the clock then skip).
std::string fake_clock_library();
// The variables that start a program with its date fixed at `when` ("YYYY-MM-DD hh:mm:ss").
std::vector<std::pair<std::string, std::string>> fake_clock_environment(const std::string& when);

// A shell command that runs build/bwlogsum with `arguments` (already quoted as the shell needs
// them), its date fixed at `when` when that is not empty. It starts with "env", so it can follow
// "exec".
std::string program_command(const std::string& arguments, const std::string& when = "");

// Whether a user other than the owner can reach and run the file: every directory above it and
// the file itself allow others to search and execute.
bool others_can_execute(const std::filesystem::path& file);

// Every entry below `dir` by its name relative to it: a file's bytes, "-> target" for a symlink,
// "(dir)" for a directory, "(other)" for a FIFO, a socket or a device.
std::map<std::string, std::string> entries_below(const std::filesystem::path& dir);

// The lines of a text, without their "\n".
std::vector<std::string> lines_of(const std::string& text);

// The number and the program location of the fatal error line "Error N  at pgm-ctr: L" that
// ends a transcript; nullopt when it ends otherwise.
std::optional<std::pair<int, int>> final_error(const std::string& transcript);

// True once process `pid` has a descriptor open on a file whose name ends with `name`.
bool has_open(int pid, const std::string& name);

// The process has ended: it is not there, or it is a zombie that its parent has yet to reap.
bool process_ended(int pid);

// The process is stopped, by SIGSTOP or another stop signal.
bool process_stopped(int pid);

// When process `pid` started, in clock ticks after the boot; 0 when there is no such process.
// With the pid it names one process: a pid taken again later gives another start.
unsigned long long process_start_time(int pid);

// Ends with SIGKILL every process of the session that `leader` leads or led (a run of the
// program, a tmux pane), whatever it does with its signals and whichever process group it is
// in, and waits a little for them to go. `leader_start` is the leader's process_start_time:
// while the leader lives, a session of that number is its own; once it is gone, the number
// names no other session while any process of this one is left.
void end_session(int leader, unsigned long long leader_start);

// A file of the source tree, e.g. "docs/bwlogsum.1": its path, and its bytes.
std::filesystem::path source_path(const std::string& relative);
std::string read_source_file(const std::string& relative);

}  // namespace bw::testing
