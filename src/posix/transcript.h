#pragma once
// The transcript's way to standard output: held in the program and written a block at a time,
// so that a long transcript costs a write(2) per block rather than one per row. The block lies
// in storage that a signal handler reaches, so a deadly signal still writes what is held, and
// the screen as it stands, as the run's own end would.
// Once standard output has refused a write (a closed pipe, a full disk), the transcript stops:
// nothing more is held or written, and the run goes on.
#include <cstddef>
#include <string_view>

#include "console/frame.h"

namespace bw::platform {

constexpr std::size_t kTranscriptBlock = std::size_t{64} * 1024;

// Sends the transcript to standard error rather than standard output, which the report then
// takes; called before anything is held.
void send_transcript_to_standard_error();
// Holds the bytes; a block that fills is written at once.
void hold_transcript(std::string_view bytes);
// Writes what is held: before a key wait and at the end of the run.
void write_held_transcript();

// The console's screen, which a deadly signal writes after the rows held; null once the run's
// own end is writing it.
void show_screen_on_signal(const Frame* frame);
// Words of the stop line between the signal's name and what became of the log, such as "the
// print command had taken the whole report, which may be printed"; words that last as long as
// the program runs. Async-signal-safe.
void set_stop_clause(const char* words);

// A deadly signal's handler writes the rows held, the screen, and then one line on standard
// error, such as "bwlogsum: stopped by SIGTERM; BW.LOG keeps its name", where what follows the
// signal's name is what the directory holds of the log then (log_watch.h); none of it waits past
// the handler's deadline (transcript_last_words, signal_state.h).

}  // namespace bw::platform
