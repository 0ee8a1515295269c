#pragma once
// What the program does when a signal comes. Every handler here is async-signal-safe: it runs
// the last words that the host side left (a print command ended or let print, the terminal's modes
// and a serial line's settings given back, the transcript's held bytes and screen written) or notes
// the signal for the terminal view, which acts on it in a thread's ordinary course, under the
// lock of its draws.
#include <signal.h>

namespace bw::platform {

// A write to a pipe whose reader has gone fails with EPIPE, and a write past the file-size
// limit fails with EFBIG, instead of ending the program: each is then that write's failure.
void ignore_pipe_and_file_size_signals();

// Async-signal-safe work for the moment a deadly signal ends the run, given the signal's
// number; null clears a slot. The slots run in this order: a print command is dealt with before
// anything else is written (and may add to the stop line), and the transcript's last line comes
// last.
using LastWords = void (*)(int signal_number);
enum class LastWordsSlot { print_command, terminal, serial_line, transcript };
void set_last_words(LastWordsSlot slot, LastWords words);

// From here on every signal whose default action ends the process (all but those it ignores,
// stops or continues on, KILL and STOP, and SIGPIPE and SIGXFSZ, which the program ignores)
// runs the last words and then acts as it would have without us: the process ends by that
// signal. A signal that the program started with ignored (SIGHUP under nohup) stays ignored.
// Once per run; later calls do nothing.
void catch_deadly_signals();

// The signal's name, "SIGTERM", "SIGRTMIN+3"; async-signal-safe once catch_deadly_signals has
// run, and never null.
const char* signal_name(int signal_number);

// The signals that a thread of the platform's own blocks, so that every signal sent to the
// process is handled on the program's thread: all but the faults, which only the thread that
// makes them can get, and which, blocked, would end the process without its last words.
sigset_t signals_a_platform_thread_blocks();

// Job control, resizing and the terminal's hang-up (SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT,
// SIGWINCH, SIGHUP) go to `noted` instead of their own action, until released; a stop signal
// stays ignored when it was. SIGTTIN interrupts the system call it comes in, where the others
// let it go on: a read of the terminal from the background would otherwise bring it again and
// again.
void take_terminal_signals(void (*noted)(int signal_number));
void release_terminal_signals();

// Stops the process with `signal_number` (SIGTSTP, SIGTTIN, SIGTTOU) as its default action would,
// and returns once it is continued; at once in a process group that job control cannot stop.
void stop_this_process(int signal_number);

}  // namespace bw::platform
