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
  // The rename fails rather than replace: a refused access means the archive is there already.
  if (error_from_status(renamed) == error::path_file_access_error) {
    raise_failure(error::file_already_exists, BW_HERE);
  }
  check(renamed, BW_HERE);
}

}  // namespace

void wrap_up(Run& run) {
  Console& console = run.console;
  console.set_colour(colour::light_red, colour::black);
  console.write("done!");
  console.line_end();

  if (run.rename_log) {
    console.write("\xFE Renaming log file... done!");
    console.line_end();
    archive_log(run);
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
