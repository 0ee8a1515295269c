#include "platform/posix_ports.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/posix_io.h"
#include "platform/posix_print_command.h"
#include "platform/posix_report_target.h"

namespace bw::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The host device of a port: what its variable names, or the machine's own device.
PortDevice port_device(const char* kind, int port, const char* fallback_prefix) {
  PortDevice device{std::string("BWLOGSUM_") + kind + std::to_string(port), {}, false};
  if (const char* path = std::getenv(device.variable.c_str()); path && *path) {
    device.device = path;
    device.from_variable = true;
  } else {
    device.device = fallback_prefix + std::to_string(port - 1);
  }
  return device;
}

// A pipe whose reader has gone raises SIGPIPE, which would end the whole program: on a pipe
// the signal is held back for the write and dropped, so the write just fails with EPIPE.
ssize_t write_once(int fd, const void* data, std::size_t size, bool may_raise_sigpipe) {
  if (!may_raise_sigpipe) return ::write(fd, data, size);
  sigset_t pipe_only, previous, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const ssize_t n = ::write(fd, data, size);
  const int err = errno;
  if (n < 0 && err == EPIPE && !already_pending) {
    const timespec no_wait{};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = err;
  return n;
}

enum class Sent { all, timed_out, refused };

// Writes all bytes to a non-blocking descriptor, waiting for room until the time-out has
// passed since the device last took nothing. `taken` counts the bytes it took; `refusal`
// holds the errno when the device refused the rest.
Sent send_all(int fd, std::string_view bytes, bool may_raise_sigpipe,
              std::chrono::milliseconds time_out, std::size_t& taken, int& refusal) {
  taken = 0;
  bool stalled = false;                       // poll said ready, yet the device took nothing
  std::optional<Clock::time_point> deadline;  // read only once the device keeps bytes waiting
  while (taken < bytes.size()) {
    const ssize_t n = write_once(fd, bytes.data() + taken, bytes.size() - taken, may_raise_sigpipe);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      stalled = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      refusal = errno;
      return Sent::refused;
    }
    if (!deadline) deadline = Clock::now() + time_out;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    if (left <= 0) return Sent::timed_out;
    // Some devices (the parallel port among them) always poll ready: do not spin on them.
    if (stalled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pollfd wait{fd, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    stalled = ready > 0;
  }
  return Sent::all;
}

bool may_raise_sigpipe(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
  // A program that ignores the signal needs no guard at each write.
  struct sigaction pipe_action {};
  return ::sigaction(SIGPIPE, nullptr, &pipe_action) != 0 || pipe_action.sa_handler != SIG_IGN;
}

bool failing(std::uint8_t status) {
  return (status & (printer_status::out_of_paper | printer_status::io_error |
                    printer_status::time_out)) != 0;
}

class PosixPrinter final : public PrinterPort {
 public:
  PosixPrinter(int port, std::chrono::milliseconds time_out) : port_(port), time_out_(time_out) {}
  ~PosixPrinter() override { abandon(); }

  Status open() override { return fd_ >= 0 ? Status::ok() : open_device(); }

  PortWrite write(std::string_view bytes) override {
    if (bytes.empty()) return {};
    // A device that could not be opened is tried again. Refused now, it was no capture file the
    // report may not go to at the channel's open: a printer that does not answer either way.
    if (fd_ < 0) {
      open_device();
      if (fd_ < 0) start_command();
    }
    if (fd_ < 0) return {0, printer_status::time_out};
    if (failing(refusal_ahead_)) return {0, std::exchange(refusal_ahead_, printer_status::printed)};
    std::size_t taken = 0;
    int refusal = 0;
    const Sent sent = send_all(fd_, bytes, guard_sigpipe_, time_out_, taken, refusal);
    // The port's lines, read after each write: a failure they show after a write it took
    // whole is the next byte's.
    const std::uint8_t lines = line_status();
    if (sent == Sent::all) {
      refusal_ahead_ = lines;
      return {taken, printer_status::printed};
    }
    if (failing(lines)) return {taken, lines};
    if (sent == Sent::timed_out) return {taken, printer_status::time_out};
    return {taken, refusal == ENOSPC ? printer_status::out_of_paper : printer_status::io_error};
  }

  Status close() override {
    refusal_ahead_ = printer_status::printed;
    if (command_.input() >= 0) {
      fd_ = -1;
      return command_.finish();
    }
    return close_descriptor(fd_);
  }

  void abandon() override {
    refusal_ahead_ = printer_status::printed;
    if (command_.input() >= 0) {
      fd_ = -1;
      command_.abandon();
      return;
    }
    close_descriptor(fd_);
  }

  PortDevice device() const override { return tried_; }

 private:
  // A printer is only tested by printing: a device that cannot be opened is no failure here,
  // but a printer that never answers; it is tried again at the next byte.
  Status open_device() {
    tried_ = port_device("LPT", port_, "/dev/lp");
    const std::string& path = tried_.device;
    has_lines_ = false;
    if (path.starts_with('|')) {
      // A print command starts at the first byte, not at the channel's open.
      return Status::ok();
    }
    // Appending, so that a capture file keeps what was printed before.
    const ReportTarget target = open_report_target(path, O_WRONLY | O_NONBLOCK | O_APPEND, false);
    if (target.fd < 0) return target.refusal;
    fd_ = target.fd;
    int raw = 0;
    has_lines_ = ::ioctl(fd_, LPGETSTATUS, &raw) == 0;
    guard_sigpipe_ = may_raise_sigpipe(fd_);
    return Status::ok();
  }

  // The first byte of a port whose device is a print command.
  void start_command() {
    if (!tried_.device.starts_with('|') || !command_.start(tried_.device.substr(1))) return;
    fd_ = command_.input();
    guard_sigpipe_ = may_raise_sigpipe(fd_);
  }

  // The parallel port's status lines as the PC printer service gives them; a file or a pipe
  // has no lines, and a byte it took is a byte printed.
  std::uint8_t line_status() {
    int raw = 0;
    if (!has_lines_ || ::ioctl(fd_, LPGETSTATUS, &raw) != 0) return printer_status::printed;
    const int direct = raw & (LP_PBUSY | LP_POUTPA | LP_PSELECD);
    const int active_low = ~raw & (LP_PACK | LP_PERRORP);
    return static_cast<std::uint8_t>(direct | active_low);
  }

  int port_;
  std::chrono::milliseconds time_out_;
  int fd_ = -1;  // the device, or the print command's input
  bool has_lines_ = false;
  bool guard_sigpipe_ = false;
  std::uint8_t refusal_ahead_ = printer_status::printed;
  PortDevice tried_;
  PrintCommand command_;
};

bool speed_of(long baud, speed_t& speed) {
  static constexpr struct {
    long baud;
    speed_t speed;
  } kSpeeds[] = {{50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
                 {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
                 {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
                 {57600, B57600}, {115200, B115200}};
  for (const auto& entry : kSpeeds) {
    if (entry.baud == baud) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

// Raw line with the given framing; the modem lines are not waited for.
bool line_settings(const SerialSettings& settings, termios& line) {
  speed_t speed;
  if (!speed_of(settings.baud, speed)) return false;
  cfmakeraw(&line);
  line.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  line.c_cflag |= CLOCAL | CREAD;
  switch (settings.data_bits) {
    case 5: line.c_cflag |= CS5; break;
    case 6: line.c_cflag |= CS6; break;
    case 7: line.c_cflag |= CS7; break;
    case 8: line.c_cflag |= CS8; break;
    default: return false;
  }
  switch (settings.parity) {
    case 'N': break;
    case 'E': line.c_cflag |= PARENB; break;
    case 'O': line.c_cflag |= PARENB | PARODD; break;
    default: return false;
  }
  switch (settings.stop_bits) {
    case 1: break;
    case 2: line.c_cflag |= CSTOPB; break;
    default: return false;
  }
  return cfsetospeed(&line, speed) == 0 && cfsetispeed(&line, speed) == 0;
}

class PosixSerial final : public SerialPort {
 public:
  PosixSerial(int port, std::chrono::milliseconds time_out) : port_(port), time_out_(time_out) {}
  ~PosixSerial() override { close(); }

  Result open(const SerialSettings& settings) override {
    close();
    const std::string path = port_device("COM", port_, "/dev/ttyS").device;
    const ReportTarget target = open_report_target(path, O_RDWR | O_NONBLOCK | O_APPEND, false);
    // A directory that could not be read counts, like a device that cannot be opened, as a port
    // that is not there.
    if (target.refusal.failed) {
      return target.refusal.system_code == system_code::access_denied ? Result::refused
                                                                      : Result::not_fitted;
    }
    if (target.fd < 0) return Result::not_fitted;
    fd_ = target.fd;
    // A capture file or a pipe has no line to set up and is taken as it is. A line's settings
    // as found are put back when it is let go.
    found_line_ = ::tcgetattr(fd_, &found_) == 0;
    termios line = found_;
    if (found_line_ && (!line_settings(settings, line) || ::tcsetattr(fd_, TCSANOW, &line) != 0)) {
      close();
      return Result::not_fitted;
    }
    pipe_ = may_raise_sigpipe(fd_);
    return Result::ok;
  }

  Result send(std::string_view bytes) override {
    if (fd_ < 0) return Result::not_fitted;
    std::size_t taken = 0;
    int refusal = 0;
    const Sent sent = send_all(fd_, bytes, pipe_, time_out_, taken, refusal);
    // A line that refuses bytes (a hung-up terminal, a closed pipe) never takes them in time.
    return sent == Sent::all ? Result::ok : Result::time_out;
  }

  Status close() override {
    // After the bytes sent have left, so that they go at the speed they were sent at.
    if (fd_ >= 0 && found_line_) ::tcsetattr(fd_, TCSADRAIN, &found_);
    found_line_ = false;
    return close_descriptor(fd_);
  }

 private:
  int port_;
  std::chrono::milliseconds time_out_;
  int fd_ = -1;
  bool pipe_ = false;
  bool found_line_ = false;
  termios found_{};
};

}  // namespace

std::unique_ptr<PrinterPort> make_posix_printer(int port, std::chrono::milliseconds time_out) {
  return std::make_unique<PosixPrinter>(port, time_out);
}

std::unique_ptr<SerialPort> make_posix_serial(int port, std::chrono::milliseconds time_out) {
  return std::make_unique<PosixSerial>(port, time_out);
}

}  // namespace bw::platform
