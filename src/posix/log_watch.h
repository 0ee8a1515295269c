#pragma once
// What the stop line of a run that a signal ends says of the log: what the directory holds at
// the instant of the signal, looked at by the handler itself, so that it is true whenever the
// signal comes, in the middle of the rename too. The names and the file read are put in static
// storage beforehand, with the words for each case made then; from the start of the program,
// before anything is told, the words are that the log keeps its name.
#include <cstdint>
#include <string>
#include <string_view>

namespace bw::platform {

// The log's and the archive's names as the program shows them ("BW.LOG", "BW140691.LOG"), and
// the host paths they lead to; no archive, empty, for a log that is never renamed. Names longer
// than the room kept for them are cut.
void watch_log_names(std::string_view log, const std::string& log_path, std::string_view archive,
                     const std::string& archive_path);
// The log is standard input, which has no name to keep and is never renamed.
void watch_standard_input();
// The file that the run opened as the log.
void watch_log_file(std::uint64_t device, std::uint64_t inode);

// For a signal handler, async-signal-safe: "BW.LOG keeps its name" while the log's path is the
// file read (or before any is known), "BW.LOG is now BW140691.LOG" while the archive's is, and
// words that say the file read is under neither otherwise (under its name no longer, for a log
// without an archive); for standard input, that nothing was renamed. The text lies in static
// storage.
std::string_view log_state_words();

}  // namespace bw::platform
