#pragma once
// What the program does when a signal comes. The handlers are installed once, when the host is
// made; every handler is async-signal-safe, and what it may touch, and when, is written down once,
// in signal_state.h. A deadly signal runs the last words of each part of the program that a
// signal must put back (a print command ended or let print, the terminal's modes and a serial
// line's settings given back, the transcript's held bytes and screen written), and then ends the
// process as it would have ended without them; a terminal signal is noted for the terminal view,
// which acts on it in a thread's ordinary course, under the lock of its draws.
#include <signal.h>

namespace bw::platform {

// Once, when the host is made, before anything exists that a signal must put back:
// - SIGPIPE and SIGXFSZ are ignored (ignore_pipe_and_file_size_signals);
// - SIGCHLD is at its default action, so that no print command is reaped unseen;
// - every signal whose default action ends the process (all but those it ignores, stops or
//   continues on, KILL and STOP, and SIGPIPE and SIGXFSZ) runs the last words and then acts as
//   it would have without us: the process ends by that signal;
// - with the console on `terminal`, job control, resizing and the terminal's hang-up (SIGTSTP,
//   SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGHUP) are noted for the terminal instead of their own
//   action, until release_terminal_signals, and the exit gives the terminal back. SIGTTIN
//   interrupts the system call it comes in, where the others let it go on: a read of the
//   terminal from the background would otherwise bring it again and again.
// A signal that the program started with ignored (SIGHUP under nohup) stays ignored.
void install_signal_handlers(bool terminal);

// A write to a pipe whose reader has gone fails with EPIPE, and a write past the file-size
// limit fails with EFBIG, instead of ending the program: each is then that write's failure.
void ignore_pipe_and_file_size_signals();

// The terminal signals act as they did before the program took them; SIGHUP is deadly again.
void release_terminal_signals();

// The signal's name, "SIGTERM", "SIGRTMIN+3"; async-signal-safe, and never null.
const char* signal_name(int signal_number);

// The signals that a thread of the platform's own blocks, so that every signal sent to the
// process is handled on the program's thread: all but the faults, which only the thread that
// makes them can get, and which, blocked, would end the process without its last words.
sigset_t signals_a_platform_thread_blocks();

// Stops the process with `signal_number` (SIGTSTP, SIGTTIN, SIGTTOU) as its default action would,
// and returns once it is continued; at once in a process group that job control cannot stop.
void stop_this_process(int signal_number);

}  // namespace bw::platform
