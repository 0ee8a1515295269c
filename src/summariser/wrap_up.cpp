#include "summariser/wrap_up.h"

#include <string>

#include "base/log_names.h"
#include "channels/archive.h"
#include "summariser/clock_text.h"

namespace bw {

BW_LOCATION_RANGE(6000);

void wrap_up(platform::Files& files, platform::Clock& clock, Console& console,
             const SummaryDate& date, bool archive_log, const platform::FileIdentity& log_read) {
  console.set_colour(colour::light_red, colour::black);
  console.write_line("done!");

  if (archive_log) {
    // "done!" only once it is done: after a failure the error report's line end ends this line.
    console.write("\xFE Renaming log file... ");
    const std::string archive = archive_name(date);
    look_up_file(files, kLogName, archive);
    rename_file(files, kLogName, archive, log_read);
    console.write_line("done!");
  }

  console.set_colour(colour::yellow, colour::black);
  console.line_end();
  const std::string time = time_text(clock);  // the time is read before the date
  const std::string date_now = date_text(clock);
  console.write("\xFE BW-Logsum down at ");
  console.write(time);
  console.write(" ");
  console.write(date_now);
  console.write_line(". We hope you've registered Brindlewharf!");
}

}  // namespace bw
