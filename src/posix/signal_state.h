#pragma once
// Everything that a signal handler or the exit hook touches, and the rules by which each side
// touches it, written once. Each module keeps its own code (signals.cpp the handler, tty.cpp the
// terminal, and so on) and finds its part of the state here, in g_signal_state.
//
// Who runs where:
//   P  the program's own thread. It makes the host, which installs the handlers once
//      (install_signal_handlers, signals.h) before anything that a signal must put back exists;
//      then it takes the terminal over, runs the steps, draws when there is no drawing thread,
//      and ends the run.
//   D  the drawing thread: draws and acts on job control, under TerminalVideo's lock, as P does
//      without it. It starts with every signal blocked but the faults, so that a signal sent to
//      the process is handled on P; only a fault of D's own runs H on D.
//   H  a signal handler (on_signal, signals.cpp). It interrupts P anywhere. A deadly signal's
//      handler blocks every other signal while it runs, so it runs once, but a fault of D's may
//      run it on D while it runs on P. A terminal signal's handler only notes what it asks for.
//   X  the exit hook, registered with the handlers when the console is on a terminal, which P
//      runs at exit: as H does, on P.
//
// What H and X may touch: the fields below; of them, a field that is a lock-free atomic, or one
// that P wrote before the atomic that publishes it (each part says which) and does not write
// again while that atomic says it is in use. Beyond them, only what never changes once made: the
// constant tables of signals.cpp, the transcript's table of glyphs (made by P's first call of
// put_transcript_rows, before `transcript.screen` is set), and the console's own frame that
// `transcript.screen` points to, which P may be changing when H comes: H shows it as it stands.
// Only async-signal-safe calls: read, write, send, poll, nanosleep, open, close, close_range,
// fcntl, fstat, fstatat, lseek, kill, _Fork, _exit, raise, tcsetattr, sigaction,
// pthread_sigmask, clock_gettime. Nothing here takes a lock or memory. The atomics keep their
// default, sequentially consistent order: the order of the steps each part gives is part of the
// protocol.
//
// A deadly signal's handler, in this order:
//   1. the deadline of its writes starts (deadline): none of them waits past it;
//   2. each running print command is left to print when it has taken the whole report, and the
//      stop line says so; any other is ended, its group killed later should it outlive the wait
//      (print_commands);
//   3. the terminal is given back as it was found (terminal);
//   4. an open serial line gets its settings as found (serial_line);
//   5. without a terminal, the transcript's held bytes and screen are written, then the stop line
//      with what the directory holds of the log (transcript, log_watch);
//   6. the signal then does what it did before the program caught it (signals.before).
// A terminal signal while the terminal is taken over only notes what it asks for and wakes D.
// The exit hook gives the terminal back (3.), by a deadline of its own.
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "console/frame.h"
#include "console/transcript_view.h"
#include "posix/transcript.h"

namespace bw::platform {

// The handler's own: what the program did with each signal before, written by P in
// install_signal_handlers before the handler of that signal is installed and only read
// afterwards; the signals' names, written as the program starts; `terminal_taken`, set by P
// before the terminal signals are caught, and cleared when they are released.
struct SignalsState {
  struct sigaction before[NSIG] = {};  // each signal's action before the program first caught it
  bool kept[NSIG] = {};                // `before` holds it
  char names[NSIG][24] = {};           // "SIGTERM", "SIGRTMIN+3"
  // Job control, resizing and the hang-up are noted for the terminal instead of acting.
  std::atomic<bool> terminal_taken{false};
};

// The moment, in milliseconds of the monotonic clock, past which a handler's write waits no
// more (kHandlerDeadlineMilliseconds after its start). Set by H or X at its start, read by its
// writes (handler_writes.h).
struct HandlerDeadline {
  std::atomic<std::int64_t> at_ms{0};
};

// A print command that runs, one slot for each port that may run one. `report` and `size` are set
// by P before `group`, which publishes them; H takes `group` (exchanging it for 0) and then
// reads the other two, so that it acts on each command once. The command's standard input is
// `report` itself: its offset is what the command has taken. P clears `group` once the command
// has ended.
struct RunningCommand {
  std::atomic<pid_t> group{0};
  std::atomic<int> report{-1};
  std::atomic<off_t> size{0};
};
constexpr int kPrintCommandSlots = 3;

// The terminal that the console is drawn on (tty.cpp); one in a run.
//
// Taking the terminal over (P, Tty::take_over), in this order: `fd` and `saved`; then `armed`
// is set, which publishes them, and the view's modes go on.
//
// Giving the modes back in the run's course (P or D, release_modes): the saved modes go on
// first, and only then is `armed` cleared. A signal in between gives them back once more, which
// does no harm; in the other order it would find nothing to give back and leave the terminal raw.
//
// Giving it back from a handler (H or X), in this order: `armed` is cleared, and nothing more is
// done unless it was set, so that of two handlers one alone goes on and later signals and the
// exit leave the terminal alone; `given_back` is set; the draw under way is waited for until
// `writes_under_way` is 0, for a bounded time (the count may be that of the very write H
// interrupted); then the restore bytes are written to `fd`, made non-blocking (the description
// is the program's own, opened afresh: no other process shares it), by the handler's deadline,
// and `saved` is put back.
//
// Writing (P or D, Tty::write): `writes_under_way` goes up before `given_back` is first looked
// at, and `given_back` is looked at again before every write(2); the count goes down after the
// last. So either the writer sees `given_back` and stops, or H sees the count and waits for it.
struct TerminalState {
  // The terminal, and its settings as they were found. Written by P in take_over(), published by
  // `armed`.
  int fd = -1;
  termios saved{};
  // The terminal has the view's modes, so that a deadly signal or the exit must give it back.
  // Set by P or D just before the view's modes go on (take_modes), cleared just after the saved
  // ones went back (release_modes), and by H when it gives the terminal back.
  std::atomic<bool> armed{false};
  // Set by H once it has given the terminal back, and never cleared: nothing more is drawn.
  // Read by P and D before each write.
  std::atomic<bool> given_back{false};
  // The writes of P and D that are under way; H waits for none to be left.
  std::atomic<int> writes_under_way{0};
  // What the terminal signals asked for (terminal_event bits), until the view takes it: H sets
  // bits; the thread that draws, P or D, takes them all and clears them at once, under the
  // video's lock (take_events), so that a bit that comes meanwhile waits for the next draw.
  std::atomic<unsigned> events{0};
  // The signal that asked for the latest stop (SIGTSTP, SIGTTIN, SIGTTOU), which the job then
  // stops with. Set by H before the stop bit; read by the thread that stops the job.
  std::atomic<int> stop_signal{SIGTSTP};
  // SIGHUP came while the terminal signals were taken. Set by H, never cleared; read by P for
  // the keyboard (hung_up).
  std::atomic<bool> hang_up_signal{false};
  // The write end of the pipe that wakes D for an event, or -1. Set by P in take_over(), and
  // back to -1 by P before the pipe is closed; H writes a byte to it after noting an event.
  std::atomic<int> wake_fd{-1};
};

// The serial line whose settings a deadly signal puts back (serial_port.cpp): one at a time, as the
// report channel opens one device at a time. P writes `found` before it sets `fd`, which
// publishes it, and clears `fd` only once the settings went back, so that a handler in between
// finds either nothing to do or whole settings to put back (once more, which does no harm). H
// takes `fd` (exchanging it for -1).
struct SerialLineState {
  std::atomic<int> fd{-1};
  termios found{};
};

// The transcript held for standard output (transcript.cpp): plain static storage. The counts grow
// only once their bytes are in place, so a handler that interrupts P anywhere writes whole
// bytes; P empties the block by clearing `held` before `sent`, so that a handler in between finds
// nothing left to write.
struct TranscriptState {
  // The console is the transcript, which a deadly signal writes with the stop line. Written by P
  // in install_signal_handlers, before the handlers are installed.
  bool is_the_console = false;
  char block[kTranscriptBlock] = {};
  std::atomic<std::size_t> held{0};  // bytes in the block
  std::atomic<std::size_t> sent{0};  // of those, bytes written
  // Standard output refused a write: nothing more is held or written.
  std::atomic<bool> stopped{false};
  // Standard output, or standard error when the report takes that: set by P before the handlers
  // are installed.
  std::atomic<int> stream{1};
  // The console's screen, from the transcript view's first change to the end of the run, which
  // writes it itself; P puts its rows in `screen_bytes` once before it sets `screen`, so that H
  // finds the table of glyphs made.
  std::atomic<const Frame*> screen{nullptr};
  char screen_bytes[kTranscriptRowsRoom] = {};
  // The clause of the stop line that comes before what became of the log, or null; words that
  // last as long as the program runs. Set by P (the print command), read by H.
  std::atomic<const char*> stop_clause{nullptr};
  // Where H puts the stop line together: the program's name, the signal's, the clause, the log's
  // words.
  char stop_line[512] = {};
};

// Words and paths in fixed room, for a handler that may not allocate.
constexpr std::size_t kLogWordsRoom = 200;
struct FixedText {
  char bytes[kLogWordsRoom] = {};
  std::size_t length = 0;
  std::string_view view() const { return {bytes, length}; }
  void set(std::initializer_list<std::string_view> parts) {
    length = 0;
    for (const std::string_view part : parts) {
      const std::size_t n = std::min(part.size(), kLogWordsRoom - length);
      // An empty part may point nowhere, which memcpy may not be given.
      if (n != 0) std::memcpy(bytes + length, part.data(), n);
      length += n;
    }
  }
};

// What the stop line says of the log (log_watch.cpp). Two sets of names, paths and words: P
// fills the one not in use and then sets `in_use` to it, so that H always finds a whole one;
// before the first is filled none is in use (-1), and H says `kept_at_start`, written as the
// program starts. The file read: P writes its device and inode before it sets `read_known`, and
// clears that before it writes them again.
struct LogWatchState {
  FixedText kept_at_start;  // nothing has been read, so nothing can have been renamed
  struct Watched {
    FixedText log_path, archive_path;  // host paths, each ended by a NUL within its room
    FixedText kept, renamed, neither;
  };
  Watched watched[2];
  std::atomic<int> in_use{-1};
  std::atomic<std::uint64_t> device{0};
  std::atomic<std::uint64_t> inode{0};
  std::atomic<bool> read_known{false};
};

struct SignalState {
  SignalsState signals;
  HandlerDeadline deadline;
  RunningCommand print_commands[kPrintCommandSlots];
  TerminalState terminal;
  SerialLineState serial_line;
  TranscriptState transcript;
  LogWatchState log_watch;
};
extern SignalState g_signal_state;

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(std::atomic<off_t>::is_always_lock_free);
static_assert(std::atomic<const Frame*>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);

// The handler's steps above, each in the module whose part of the state it works on, called by
// the handler in the order written there. All async-signal-safe.
void print_commands_last_words(int signal_number);  // print_command.cpp
void terminal_last_words(int signal_number);        // tty.cpp
void serial_line_last_words(int signal_number);     // serial_port.cpp
void transcript_last_words(int signal_number);      // transcript.cpp
// A terminal signal while the terminal is taken over (tty.cpp).
void note_terminal_signal(int signal_number);
// The exit hook, while the terminal is taken over (tty.cpp).
void terminal_at_exit();

}  // namespace bw::platform
