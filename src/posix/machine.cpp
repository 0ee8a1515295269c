#include "posix/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <utility>

#include "posix/console_device.h"
#include "posix/file_system.h"
#include "posix/io.h"
#include "posix/large_pages.h"
#include "posix/log_watch.h"
#include "posix/printer_port.h"
#include "posix/report_target.h"
#include "posix/serial_port.h"
#include "posix/signals.h"
#include "posix/transcript.h"
#include "posix/tty.h"

namespace bw::platform {

namespace {

class PosixClock : public Clock {
 public:
  DateTime now() override {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
  }
};

// The current directory held for one run: a lock on the directory itself, so that nothing new
// is made in the board's directory for it. A file system that cannot lock it (NFS without
// locks, some FUSE file systems) leaves the run without the lock rather than refusing it.
Status hold_current_directory(int& held) {
  if (held >= 0) return Status::ok();
  const int directory = open_retrying(".", O_RDONLY | O_DIRECTORY);
  if (directory < 0) return Status::ok();  // not readable: the run's own look-ups tell why
  if (::flock(directory, LOCK_EX | LOCK_NB) == 0) {
    held = directory;  // until the program ends, which lets it go
    return Status::ok();
  }
  const bool taken = errno == EWOULDBLOCK;
  ::close(directory);
  if (!taken) return Status::ok();
  return Status::system(system_code::sharing_violation)
      .told(Hint::fixed("another run of bwlogsum is working in this directory"));
}

class PosixHost : public Host {
 public:
  PosixHost(std::unique_ptr<Tty> tty, bool quiet)
      : console_(quiet ? quiet_console_device() : open_console_device(std::move(tty))),
        files_(port_time_out(), &run_files_),
        quiet_(quiet) {
    // A print command's own output is kept off the drawn screen.
    const auto command_output = console_.on_terminal ? PrintCommand::Output::after_the_console
                                                     : PrintCommand::Output::standard_error;
    const std::chrono::milliseconds time_out = port_time_out();
    for (int port = 1; port <= 3; ++port) {
      printers_[port - 1] = make_posix_printer(port, time_out, command_output, &run_files_);
    }
    for (int port = 1; port <= 2; ++port) {
      serials_[port - 1] = make_posix_serial(port, time_out, &run_files_);
    }
  }

  Video& video() override { return *console_.video; }
  Keyboard& keyboard() override { return *console_.keyboard; }
  Files& files() override { return files_; }
  Clock& clock() override { return clock_; }
  PrinterPort& printer(int port) override { return *printers_[port - 1]; }
  SerialPort& serial(int port) override { return *serials_[port - 1]; }
  // The console's one message without a console: a quiet run shows it nowhere either.
  void write_standard_output(std::string_view text) override {
    if (!quiet_) platform::write_standard_output(text);
  }
  bool console_on_terminal() override { return console_.on_terminal; }
  void write_standard_error(std::string_view text) override {
    platform::write_standard_error(text);
  }
  Memory& memory() override { return memory_; }
  void watch_log(std::string_view log, std::string_view archive) override {
    std::string log_path, archive_path;
    if (!host_path_of(log, log_path)) log_path = std::string(log);
    if (!host_path_of(archive, archive_path)) archive_path = std::string(archive);
    watch_log_names(log, log_path, archive, archive_path);
  }
  void watch_given_log(std::string_view path) override {
    if (path == kStandardStream) {
      watch_standard_input();
    } else {
      watch_log_names(path, std::string(path), {}, {});
    }
  }
  void watch_log_read(const FileIdentity& read) override {
    if (read.known) watch_log_file(read.device, read.inode);
  }
  Status hold_directory() override { return hold_current_directory(held_directory_); }

 private:
  // Made first: the files and the ports keep their outputs from its files.
  RunFiles run_files_;
  ConsoleDevice console_;
  PosixFiles files_;
  PosixClock clock_;
  PosixMemory memory_;
  std::unique_ptr<PrinterPort> printers_[3];
  std::unique_ptr<SerialPort> serials_[2];
  bool quiet_;
  int held_directory_ = -1;
};

}  // namespace

void open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one. Without /dev/null (a bare chroot), a descriptor
    // that can neither be read nor written holds the place.
    if (::open("/dev/null", O_RDWR) < 0) ::open("/", O_PATH);
    if (fd == STDOUT_FILENO) note_standard_output_closed();
  }
}

bool console_would_be_drawn() { return Tty::standard_output_in_foreground(); }

std::unique_ptr<Host> make_posix_host(bool standard_output_taken, bool quiet) {
  open_standard_descriptors();
  // A report on standard output takes it alone: the console is the transcript, on standard
  // error.
  if (standard_output_taken) send_transcript_to_standard_error();
  // The console is drawn on the terminal, or written as the transcript: the handlers are
  // installed for the one it is, once, before the terminal is taken over. A closed pipe, or a
  // file grown to the size limit, is then the failure of that write (the transcript stops, a
  // report or printer reports its error), never the end of the run.
  std::unique_ptr<Tty> tty =
      standard_output_taken || quiet ? nullptr : Tty::open_controlling_terminal();
  install_signal_handlers(tty != nullptr);
  return std::make_unique<PosixHost>(std::move(tty), quiet);
}

}  // namespace bw::platform
