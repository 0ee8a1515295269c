#pragma once
// A print command: a printer port's variable that begins with "|" names a command, run by
// /bin/sh -c, that prints what it reads on its standard input. The text is the operator's own,
// from the environment; no report data or file name ever reaches the shell.
//
// The command gets the whole report or nothing. The report is kept in a file in memory that has
// no name, and the command starts only once the report is complete, with that file, sealed
// against any change, as its standard input. A run that ends before (a failure, a signal, even
// SIGKILL) never starts it, and the kept file goes with the process; once started, its input no
// longer depends on the program. It runs in a process group of its own, which is ended whole,
// background children included, when it fails.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace bw::platform {

struct RunningCommand;  // where a deadly signal's handler finds a running command

// How long an ended command's group has after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kCommandEndWait{2000};

class PrintCommand {
 public:
  // Where the command's own output (its standard output and standard error) goes: standard
  // error, or, while the console is drawn on the terminal, a file in memory that goes to
  // standard error once the console has given the terminal back, so that nothing is written into
  // the screen.
  enum class Output { standard_error, after_the_console };

  PrintCommand() = default;
  ~PrintCommand() { drop(); }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  // Keeps the bytes after those kept so far; the first begins a report. What it took: a report
  // that cannot grow (the file-size limit, no memory left) is out of paper, with the bytes that
  // fitted kept; one that cannot be kept at all is an I/O error.
  PortWrite keep(std::string_view bytes);
  // Whether a report is kept, to be printed at the close.
  bool keeping() const { return report_ >= 0; }
  // The report is complete: runs `command` with it as its standard input, and lets it go. The
  // command must take all of it: one that takes nothing of it for `time_out` times out, one that
  // ends with some of it unread has failed; once it has taken every byte it is waited for as
  // long as it runs, and an exit status other than 0, or an end by a signal, is a failure. One
  // that is stopped is continued once; stopped again, it times out. On a failure its process
  // group is ended; on success whatever it left running is its own.
  PortOutcome print(const std::string& command, Output output, std::chrono::milliseconds time_out);
  // Forgets the report kept: nothing of it is printed.
  void drop();
  // Why the last keep or print failed, in a few words ("it exited with status 3"); empty where
  // there is nothing to add to the failure's number.
  const Hint& trouble() const { return trouble_; }

 private:
  // Starts the command on the kept report, its output where `output` says, and puts it in
  // `slot`; -1 when it could not be started.
  pid_t start(const std::string& command, Output output, RunningCommand& slot);
  PortOutcome watch(pid_t pid, std::chrono::milliseconds time_out);
  PortOutcome ended(pid_t pid, int status, bool taken_whole);

  int report_ = -1;  // the kept report, a file in memory
  off_t size_ = 0;   // the bytes it holds
  Hint trouble_;
};

// Writes to standard error what print commands said while the console was drawn, and lets their
// files go: once the console has given the terminal back.
void write_print_commands_output();

}  // namespace bw::platform
