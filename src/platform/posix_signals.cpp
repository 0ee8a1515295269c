#include "platform/posix_signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace bw::platform {

namespace {

constexpr int kDeadlySignals[] = {SIGINT,  SIGTERM, SIGQUIT, SIGHUP, SIGABRT,
                                  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
constexpr int kTerminalSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGHUP};

std::atomic<LastWords> g_last_words[2] = {};
std::atomic<void (*)(int)> g_noted{nullptr};
static_assert(std::atomic<LastWords>::is_always_lock_free);
static_assert(std::atomic<void (*)(int)>::is_always_lock_free);

// The action each signal had before the program first caught it.
struct sigaction g_before[NSIG];
bool g_kept[NSIG] = {};
bool g_deadly_caught = false;

bool is_terminal_signal(int signal_number) {
  for (const int s : kTerminalSignals) {
    if (s == signal_number) return true;
  }
  return false;
}

void on_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (void (*noted)(int) = g_noted.load(); noted != nullptr && is_terminal_signal(signal_number)) {
    noted(signal_number);
    errno = saved_errno;
    return;
  }
  for (const auto& slot : g_last_words) {
    if (const LastWords words = slot.load()) words();
  }
  // The signal then does what it did before: its default action, or the handler that was there
  // (a sanitizer's).
  sigaction(signal_number, &g_before[signal_number], nullptr);
  // A fault of the program's own comes again when this handler returns, at the same
  // instruction; any other signal is sent again, and acts once this handler returns.
  const bool fault = info != nullptr && info->si_code > 0 &&
                     (signal_number == SIGSEGV || signal_number == SIGBUS ||
                      signal_number == SIGFPE || signal_number == SIGILL);
  if (!fault) raise(signal_number);
  errno = saved_errno;
}

// Saves the signal's action the first time; false when the program started with it ignored.
bool keep_before(int signal_number) {
  if (!g_kept[signal_number]) {
    sigaction(signal_number, nullptr, &g_before[signal_number]);
    g_kept[signal_number] = true;
  }
  return g_before[signal_number].sa_handler != SIG_IGN;
}

void catch_signal(int signal_number) {
  struct sigaction handler {};
  handler.sa_sigaction = on_signal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(signal_number, &handler, nullptr);
}

}  // namespace

void ignore_broken_pipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void set_last_words(LastWordsSlot slot, LastWords words) {
  g_last_words[static_cast<int>(slot)].store(words);
}

void catch_deadly_signals() {
  if (g_deadly_caught) return;
  g_deadly_caught = true;
  for (const int s : kDeadlySignals) {
    if (keep_before(s)) catch_signal(s);
  }
}

void take_terminal_signals(void (*noted)(int signal_number)) {
  g_noted.store(noted);
  for (const int s : kTerminalSignals) {
    // SIGCONT continues the process whatever its action; SIGWINCH's default is to be ignored.
    const bool wanted = keep_before(s) || s == SIGCONT || s == SIGWINCH;
    if (wanted) catch_signal(s);
  }
}

void release_terminal_signals() {
  g_noted.store(nullptr);
  for (const int s : kTerminalSignals) {
    // SIGHUP goes back to being deadly when it was caught as such.
    if (s == SIGHUP && g_deadly_caught) continue;
    if (g_kept[s]) sigaction(s, &g_before[s], nullptr);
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
