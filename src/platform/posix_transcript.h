#pragma once
// The transcript's way to standard output: held in the program and written a block at a time,
// so that a long transcript costs a write(2) per block rather than one per row. The block lies
// in storage that a signal handler reaches, so a deadly signal still writes what is held.
// Once standard output has refused a write (a closed pipe, a full disk), the transcript stops:
// nothing more is held or written, and the run goes on.
#include <cstddef>
#include <string_view>

namespace bw::platform {

constexpr std::size_t kTranscriptBlock = std::size_t{64} * 1024;

// Sends the transcript to standard error rather than standard output, which the report then
// takes; called before anything is held.
void send_transcript_to_standard_error();
// Holds the bytes; a block that fills is written at once.
void hold_transcript(std::string_view bytes);
// Writes what is held: before a key wait and at the end of the run.
void write_held_transcript();
// The same for a signal handler: async-signal-safe, and it may interrupt hold_transcript.
void write_held_transcript_in_haste();

}  // namespace bw::platform
