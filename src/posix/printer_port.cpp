#include "posix/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <string>
#include <utility>

#include "posix/errors.h"
#include "posix/io.h"
#include "posix/report_target.h"

namespace bw::platform {

namespace {

bool failing(std::uint8_t status) {
  return (status & (printer_status::out_of_paper | printer_status::io_error |
                    printer_status::time_out)) != 0;
}

// "|" and a command that is only blanks: nothing would take the report.
bool names_no_command(std::string_view device) {
  return device.starts_with('|') && device.find_first_not_of(" \t", 1) == std::string_view::npos;
}

class PosixPrinter final : public PrinterPort {
 public:
  PosixPrinter(int port, std::chrono::milliseconds time_out, PrintCommand::Output command_output,
               RunFiles* run)
      : port_(port), time_out_(time_out), command_output_(command_output), run_(run) {}
  ~PosixPrinter() override { abandon(); }

  PortOutcome open() override { return taken_up() ? PortOutcome() : open_device(); }

  PortWrite write(std::string_view bytes) override {
    if (bytes.empty()) return {};
    // A device that could not be opened is tried again. Refused now, it was no capture file the
    // report may not go to at the channel's open: a printer that does not answer either way.
    if (!taken_up()) open_device();
    if (prints_through_a_command()) {
      const PortWrite kept = command_.keep(bytes);
      if (kept.taken < bytes.size()) tried_.trouble = command_.trouble();
      return kept;
    }
    if (device_ < 0) return {0, printer_status::time_out};
    if (failing(refusal_ahead_)) return {0, std::exchange(refusal_ahead_, printer_status::printed)};
    std::size_t taken = 0;
    int refusal = 0;
    const Sent sent = send_all(device_, bytes, time_out_, taken, refusal);
    // The port's lines, read after each write: a failure they show after a write it took
    // whole is the next byte's.
    const std::uint8_t lines = line_status();
    if (sent == Sent::all) {
      refusal_ahead_ = lines;
      return {taken, printer_status::printed};
    }
    if (failing(lines)) return {taken, lines};
    if (sent == Sent::timed_out) return {taken, printer_status::time_out};
    tried_.trouble = errno_hint(refusal);
    // A capture file on a full medium, or past the size limit, is out of paper.
    return {taken, means_full(refusal) ? printer_status::out_of_paper : printer_status::io_error};
  }

  PortOutcome close() override {
    refusal_ahead_ = printer_status::printed;
    if (command_.keeping()) {
      PortOutcome printed = command_.print(tried_.device.substr(1), command_output_, time_out_);
      tried_.trouble = command_.trouble();
      return printed;
    }
    const Status closed = close_descriptor(device_);
    tried_.trouble = closed.hint;
    return closed;
  }

  void abandon() override {
    refusal_ahead_ = printer_status::printed;
    command_.drop();
    close_descriptor(device_);
  }

  PortDevice device() const override { return tried_; }

 private:
  // A printer is only tested by printing: a device that cannot be opened is no failure here,
  // but a printer that never answers; it is tried again at the next byte.
  PortOutcome open_device() {
    tried_ = port_device("LPT", port_, "/dev/lp");
    const std::string& path = tried_.device;
    has_lines_ = false;
    // What "|$COMMAND" gives with the variable unset: refused before anything is printed.
    if (names_no_command(path)) {
      tried_.trouble = Hint::fixed("it names no command");
      return {Status::ok(), printer_status::time_out};
    }
    if (is_command()) {
      // The report for a print command is kept from the first byte on.
      return {};
    }
    // Appending, so that a capture file keeps what was printed before.
    const ReportTarget target =
        open_report_target(path, O_WRONLY | O_NONBLOCK | O_APPEND, false, run_);
    if (target.fd < 0) {
      tried_.trouble = target.failure.hint;
      // No printer where the port looks for one by default: how to name another.
      if (!tried_.from_variable && target.error == ENOENT) {
        tried_.trouble = Hint::made([&] {
          return std::string(target.failure.hint.words()) + ": set " + tried_.variable +
                 " to the printer's device file or to a print command such as '|lp -s'";
        });
      }
      // A capture file the report may not go to fails the open; a device that could not be
      // opened, or whose directory could not be read, is a printer that does not answer.
      return target.refused ? target.failure : Status::ok();
    }
    device_ = target.fd;
    if (run_ != nullptr) run_->keep(device_, KeptFile::Kind::report);
    int raw = 0;
    has_lines_ = ::ioctl(device_, LPGETSTATUS, &raw) == 0;
    return {};
  }

  bool is_command() const { return tried_.device.starts_with('|'); }
  bool prints_through_a_command() const { return is_command() && !names_no_command(tried_.device); }

  // The device is open, or a report is kept for the print command.
  bool taken_up() const { return device_ >= 0 || command_.keeping(); }

  // The parallel port's status lines as the PC printer service gives them; a file or a pipe
  // has no lines, and a byte it took is a byte printed.
  std::uint8_t line_status() {
    int raw = 0;
    if (!has_lines_ || ::ioctl(device_, LPGETSTATUS, &raw) != 0) return printer_status::printed;
    const int direct = raw & (LP_PBUSY | LP_POUTPA | LP_PSELECD);
    const int active_low = ~raw & (LP_PACK | LP_PERRORP);
    return static_cast<std::uint8_t>(direct | active_low);
  }

  int port_;
  std::chrono::milliseconds time_out_;
  PrintCommand::Output command_output_;
  RunFiles* run_;
  int device_ = -1;
  bool has_lines_ = false;
  std::uint8_t refusal_ahead_ = printer_status::printed;
  PortDevice tried_;
  PrintCommand command_;
};

}  // namespace

std::unique_ptr<PrinterPort> make_posix_printer(int port, std::chrono::milliseconds time_out,
                                                PrintCommand::Output command_output,
                                                RunFiles* run) {
  return std::make_unique<PosixPrinter>(port, time_out, command_output, run);
}

}  // namespace bw::platform
