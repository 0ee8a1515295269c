#include "posix/signals.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "posix/handler_writes.h"
#include "posix/signal_state.h"

namespace bw::platform {

namespace {

// Every signal whose default action ends the process, but SIGPIPE and SIGXFSZ, which the
// program ignores, and the real-time signals, which are added by number.
constexpr int kDeadlySignals[] = {SIGHUP,    SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
                                  SIGSTKFLT,
#endif
                                  SIGXCPU,   SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
// The faults of the program's own, which come again at the same instruction, and the signals
// that only the thread that makes them gets.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kThreadSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int kTerminalSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGHUP};

bool is_one_of(int signal_number, const auto& signals) {
  for (const int s : signals) {
    if (s == signal_number) return true;
  }
  return false;
}

SignalsState& g_signals = g_signal_state.signals;

void name_the_signals() {
  static constexpr struct {
    int number;
    const char* name;
  } kNames[] = {{SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
                {SIGILL, "SIGILL"},       {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
                {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},   {SIGUSR1, "SIGUSR1"},
                {SIGSEGV, "SIGSEGV"},     {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},
                {SIGTERM, "SIGTERM"},
#ifdef SIGSTKFLT
                {SIGSTKFLT, "SIGSTKFLT"},
#endif
                {SIGXCPU, "SIGXCPU"},     {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"},
                {SIGPROF, "SIGPROF"},     {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},
                {SIGSYS, "SIGSYS"},       {SIGPIPE, "SIGPIPE"}, {SIGKILL, "SIGKILL"}};
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGRTMIN) {
      std::snprintf(g_signals.names[s], sizeof g_signals.names[s], "SIGRTMIN");
    } else if (s > SIGRTMIN && s <= SIGRTMAX) {
      std::snprintf(g_signals.names[s], sizeof g_signals.names[s], "SIGRTMIN+%d", s - SIGRTMIN);
    } else {
      std::snprintf(g_signals.names[s], sizeof g_signals.names[s], "signal %d", s);
    }
  }
  for (const auto& entry : kNames) {
    std::snprintf(g_signals.names[entry.number], sizeof g_signals.names[entry.number], "%s",
                  entry.name);
  }
}

// The names are made as the program starts, before any handler (or a print command's hint)
// reads them.
[[maybe_unused]] const bool g_signals_named = (name_the_signals(), true);

void on_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (g_signals.terminal_taken.load() && is_one_of(signal_number, kTerminalSignals)) {
    note_terminal_signal(signal_number);
    errno = saved_errno;
    return;
  }
  // Every signal is held back while this runs, so that the last words run once; a second
  // signal acts once the first has ended the process, or not at all. In the order that
  // signal_state.h gives.
  start_handler_deadline();
  print_commands_last_words(signal_number);
  terminal_last_words(signal_number);
  serial_line_last_words(signal_number);
  if (g_signal_state.transcript.is_the_console) transcript_last_words(signal_number);
  // The signal then does what it did before: its default action, or the handler that was there
  // (a sanitizer's).
  sigaction(signal_number, &g_signals.before[signal_number], nullptr);
  // A fault of the program's own comes again when this handler returns, at the same
  // instruction; any other signal is sent again, and acts once this handler returns.
  const bool fault =
      info != nullptr && info->si_code > 0 && is_one_of(signal_number, kFaultSignals);
  if (!fault) raise(signal_number);
  errno = saved_errno;
}

// Saves the signal's action the first time; false when the program started with it ignored.
bool keep_before(int signal_number) {
  if (!g_signals.kept[signal_number]) {
    sigaction(signal_number, nullptr, &g_signals.before[signal_number]);
    g_signals.kept[signal_number] = true;
  }
  return g_signals.before[signal_number].sa_handler != SIG_IGN;
}

void catch_signal(int signal_number) {
  struct sigaction handler {};
  handler.sa_sigaction = on_signal;
  sigfillset(&handler.sa_mask);
  handler.sa_flags = SA_SIGINFO | SA_RESTART;
  // A read of the terminal from the background makes the terminal send SIGTTIN, and again at
  // each restart of that read: the read is interrupted instead, so that the job can stop.
  if (signal_number == SIGTTIN) handler.sa_flags = SA_SIGINFO;
  sigaction(signal_number, &handler, nullptr);
}

void ignore(int signal_number) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  sigaction(signal_number, &ignored, nullptr);
}

}  // namespace

void ignore_pipe_and_file_size_signals() {
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

void install_signal_handlers(bool terminal) {
  ignore_pipe_and_file_size_signals();
  // A parent that ignores SIGCHLD would have a print command reaped unseen, and its exit status
  // lost; the program has no children but its print commands.
  struct sigaction child {};
  if (::sigaction(SIGCHLD, nullptr, &child) == 0 && child.sa_handler == SIG_IGN) {
    ::signal(SIGCHLD, SIG_DFL);
  }
  g_signal_state.transcript.is_the_console = !terminal;
  for (const int s : kDeadlySignals) {
    if (keep_before(s)) catch_signal(s);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    if (keep_before(s)) catch_signal(s);
  }
  if (!terminal) return;
  // Noted from the first one caught on.
  g_signals.terminal_taken.store(true);
  for (const int s : kTerminalSignals) {
    // SIGCONT continues the process whatever its action; SIGWINCH's default is to be ignored.
    // A stop signal the program started with ignored stays ignored.
    const bool wanted = keep_before(s) || s == SIGCONT || s == SIGWINCH;
    if (wanted) catch_signal(s);
  }
  std::atexit(terminal_at_exit);
}

const char* signal_name(int signal_number) {
  if (signal_number <= 0 || signal_number >= NSIG || g_signals.names[signal_number][0] == '\0') {
    return "a signal";
  }
  return g_signals.names[signal_number];
}

sigset_t signals_a_platform_thread_blocks() {
  sigset_t blocked;
  sigfillset(&blocked);
  for (const int s : kThreadSignals) sigdelset(&blocked, s);
  return blocked;
}

void release_terminal_signals() {
  g_signals.terminal_taken.store(false);
  for (const int s : kTerminalSignals) {
    // SIGHUP was caught as a deadly signal before the terminal took it: it stays so.
    if (s == SIGHUP) continue;
    if (g_signals.kept[s]) sigaction(s, &g_signals.before[s], nullptr);
  }
}

void stop_this_process(int signal_number) {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction was {};
  sigaction(signal_number, &stop, &was);
  sigset_t only, mask;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, &mask);
  raise(signal_number);  // delivered to this thread before raise returns: the whole process stops
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(signal_number, &was, nullptr);
}

}  // namespace bw::platform
