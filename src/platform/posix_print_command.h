#pragma once
// A print command: a printer port's variable that begins with "|" names a command, run by
// /bin/sh -c, whose standard input takes the printer's bytes. The text is the operator's own,
// from the environment; no report data or file name ever reaches the shell.
//
// The command runs in a process group of its own. A report that is not complete is never
// handed to it as if it were: when the run ends by a failure or a signal before the report's
// close, the group gets SIGTERM (and SIGKILL two seconds later) while its input is still open,
// so that it sees a signal rather than the end of its input, and a spooler submits nothing.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/printer.h"

namespace bw::platform {

// How long an ended command's group has after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kCommandEndWait{2000};

class PrintCommand {
 public:
  // Where the command's own output (its standard output and standard error) goes: standard
  // error, or, while the console is drawn on the terminal, a file that goes to standard error
  // once the console has given the terminal back, so that nothing is written into the screen.
  enum class Output { standard_error, after_the_console };

  PrintCommand() = default;
  ~PrintCommand() { end(); }
  PrintCommand(const PrintCommand&) = delete;
  PrintCommand& operator=(const PrintCommand&) = delete;

  // Starts the command; false when it cannot be started (no pipe, no process to be had).
  bool start(const std::string& command, Output output);
  // Why the last start or finish failed, in a few words ("it exited with status 3"); empty
  // where there is nothing to add to the failure's number.
  const Hint& trouble() const { return trouble_; }
  // The words for a command that stopped reading its input before the report's end: how it
  // ended, when it has.
  Hint gone_before_the_end();
  // The write end of its standard input, non-blocking; -1 when it is not running.
  int input() const { return input_; }
  // At the report's close: waits for the command to take what is still in its pipe. One that
  // takes none of it for `time_out` times out, and one that ends with some of it unread has
  // failed; either is ended. Once it took every byte its input ends, and it is waited for as
  // long as it runs: an exit status other than 0, or an end by a signal, is a failure.
  PortOutcome finish(std::chrono::milliseconds time_out);
  // Ends the command, if one runs: its group gets SIGTERM, and SIGKILL after kCommandEndWait,
  // before its input is closed.
  void end();

 private:
  // Whether the command (the shell) has ended, reaping it when it has; `wait_for_it` waits until
  // it has.
  bool ended(bool wait_for_it = false);
  void let_go();

  int input_ = -1;
  pid_t pid_ = -1;  // also its process group
  bool reaped_ = false;
  int status_ = 0;
  int slot_ = -1;  // where a deadly signal's handler finds it
  Hint trouble_;
};

// Writes to standard error what print commands said while the console was drawn, and lets their
// files go: once the console has given the terminal back.
void write_print_commands_output();

}  // namespace bw::platform
