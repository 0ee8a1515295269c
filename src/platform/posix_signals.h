#pragma once
// What the program does when a signal comes. Every handler here is async-signal-safe: it runs
// the last words that the console's host side left (the terminal's modes given back, the
// transcript's held bytes written) or notes the signal for the terminal view, which acts on it
// in a thread's ordinary course, under the lock of its draws.
namespace bw::platform {

// A write to a pipe whose reader has gone fails with EPIPE instead of ending the program.
void ignore_broken_pipes();

// Async-signal-safe work for the moment a deadly signal ends the run; null clears a slot.
using LastWords = void (*)();
enum class LastWordsSlot { terminal, transcript };
void set_last_words(LastWordsSlot slot, LastWords words);

// From here on a deadly signal (SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGABRT and the faults) runs
// the last words and then acts as it would have without us. A signal that the program started
// with ignored (SIGHUP under nohup) stays ignored. Once per run; later calls do nothing.
void catch_deadly_signals();

// Job control, resizing and the terminal's hang-up (SIGTSTP, SIGCONT, SIGWINCH, SIGHUP) go to
// `noted` instead of their own action, until released; SIGTSTP stays ignored when it was.
void take_terminal_signals(void (*noted)(int signal_number));
void release_terminal_signals();

// Stops the process with `signal_number` (SIGTSTP, SIGTTOU) as its default action would, and
// returns once it is continued; at once in a process group that job control cannot stop.
void stop_this_process(int signal_number);

}  // namespace bw::platform
