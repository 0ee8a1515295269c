#pragma once
// The log's file names, the one place they are written: the bulletin board's activity log in the
// current directory, and its archives beside it, each named for the day it holds. Every layer
// recognises them by these names: the program reads and archives the log, and the posix side
// refuses to write over either.
#include <string>
#include <string_view>

namespace bw {

inline constexpr std::string_view kLogName = "BW.LOG";

// The archive of the day `ddmmyy` (six digits): "BW", the date, ".LOG", such as BW140691.LOG.
std::string archive_name_for(std::string_view ddmmyy);

// Whether a name, in any letter case, is the log's, or has the form of an archive's (BWDDMMYY.LOG,
// with a digit wherever D, M or Y stands).
bool is_log_name(std::string_view name);
bool is_archive_name(std::string_view name);

// The part of a path after its last "/": the name of the file in its directory.
std::string_view last_component(std::string_view path);

}  // namespace bw
