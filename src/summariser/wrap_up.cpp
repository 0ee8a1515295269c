// The last step: completes the progress line, files the log away under the summary date and
// says goodbye. The end of the program itself (closing the channels) is run_program's.
#include <string>

#include "summariser/run.h"

namespace bw {

namespace {

constexpr std::string_view kLogName = "BW.LOG";

void archive_log(Run& run) {
  platform::Files& files = run.host.files();
  const platform::Status found = files.find(kLogName);
  // Whatever stopped the look-up, the log is not there to be renamed.
  if (found.failed || found.device_error >= 0) {
    raise_failure(error::file_not_found, BW_HERE);
  }
  const std::string archive_name = "BW" + run.archive_date + ".LOG";
  const platform::Status renamed = files.rename(kLogName, archive_name);
  // The rename fails rather than replace: that outcome alone is "already exists"; a refused
  // access, a read-only disk and the rest keep the numbers of the tables.
  const bool taken = renamed.failed && renamed.device_error < 0 &&
                     renamed.system_code == platform::syscode::file_exists;
  const int number = taken ? error::file_already_exists : error_from_status(renamed);
  if (number != 0) raise_failure(number, BW_HERE);
}

}  // namespace

void wrap_up(Run& run) {
  Console& console = run.console;
  console.set_colour(colour::light_red, colour::black);
  console.write("done!");
  console.line_end();

  if (run.rename_log) {
    // "done!" only once it is done: after a failure the error report's line end ends this line.
    console.write("\xFE Renaming log file... ");
    archive_log(run);
    console.write("done!");
    console.line_end();
  }

  console.set_colour(colour::yellow, colour::black);
  console.line_end();
  const std::string time = time_text(run);
  const std::string date = date_text(run);
  console.write("\xFE BW-Logsum down at ");
  console.write(time);
  console.write(" ");
  console.write(date);
  console.write(". We hope you've registered Brindlewharf!");
  console.line_end();
}

}  // namespace bw
