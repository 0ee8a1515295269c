#include "posix/serial_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "posix/errors.h"
#include "posix/io.h"
#include "posix/report_target.h"
#include "posix/signal_state.h"

namespace bw::platform {

namespace {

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

}  // namespace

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

namespace {

// The line whose settings a deadly signal puts back, and the order in which each side touches
// it: signal_state.h.
SerialLineState& g_line = g_signal_state.serial_line;

class PosixSerial final : public SerialPort {
 public:
  PosixSerial(int port, std::chrono::milliseconds time_out, RunFiles* run)
      : port_(port), time_out_(time_out), run_(run) {}
  ~PosixSerial() override { close(); }

  Result open(const SerialSettings& settings) override {
    close();
    tried_ = port_device("COM", port_, "/dev/ttyS");
    bool unanswered = false;
    const ReportTarget target = open_line(unanswered);
    // A directory that could not be read counts, like a device that cannot be opened, as a port
    // that is not there.
    if (target.fd < 0) {
      tried_.trouble = target.failure.hint;
      if (unanswered) return Result::time_out;
      return target.refused ? Result::refused : Result::not_fitted;
    }
    fd_ = target.fd;
    if (run_ != nullptr) run_->keep(fd_, KeptFile::Kind::report);
    // A capture file or a pipe has no line to set up and is taken as it is. A line's settings
    // as found are put back when it is let go.
    found_line_ = ::tcgetattr(fd_, &found_) == 0;
    if (found_line_) {
      g_line.found = found_;
      g_line.fd.store(fd_);
      termios line = found_;
      if (!line_settings(settings, line)) {
        close();
        tried_.trouble = Hint::fixed("the line takes no such settings");
        return Result::not_fitted;
      }
      if (::tcsetattr(fd_, TCSANOW, &line) != 0) {
        const int err = errno;
        close();
        tried_.trouble =
            Hint::made([err] { return "its settings could not be set: " + errno_words(err); });
        return Result::not_fitted;
      }
    }
    return Result::ok;
  }

  Result send(std::string_view bytes) override {
    if (fd_ < 0) return Result::not_fitted;
    std::size_t taken = 0;
    int refusal = 0;
    const Sent sent = send_all(fd_, bytes, time_out_, taken, refusal);
    // A line that refuses bytes (a hung-up terminal, a closed pipe) never takes them in time.
    if (sent == Sent::refused) tried_.trouble = errno_hint(refusal);
    return sent == Sent::all ? Result::ok : Result::time_out;
  }

  Status close() override {
    // After the bytes sent have left, so that they go at the speed they were sent at.
    if (fd_ >= 0 && found_line_) {
      ::tcsetattr(fd_, TCSADRAIN, &found_);
      g_line.fd.store(-1);
    }
    found_line_ = false;
    Status closed = close_descriptor(fd_);
    if (closed.failed) tried_.trouble = closed.hint;
    return closed;
  }

  PortDevice device() const override { return tried_; }

 private:
  // Write-only, so that the program never reads what it sends: on a FIFO it would take its own
  // report back. A FIFO that nobody reads yet is a line whose far side does not answer: it is
  // tried again until the port's time-out, after which `unanswered` is set.
  ReportTarget open_line(bool& unanswered) const {
    const auto deadline = std::chrono::steady_clock::now() + time_out_;
    for (;;) {
      ReportTarget target =
          open_report_target(tried_.device, O_WRONLY | O_NONBLOCK | O_APPEND, false, run_);
      struct stat info;
      const bool no_reader = target.error == ENXIO && ::stat(tried_.device.c_str(), &info) == 0 &&
                             S_ISFIFO(info.st_mode);
      if (!no_reader) return target;
      if (std::chrono::steady_clock::now() >= deadline) {
        unanswered = true;
        target.failure = target.failure.told(Hint::fixed("it is a named pipe that nobody reads"));
        return target;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  int port_;
  std::chrono::milliseconds time_out_;
  RunFiles* run_;
  int fd_ = -1;
  bool found_line_ = false;
  termios found_{};
  PortDevice tried_;
};

}  // namespace

// Async-signal-safe: tcsetattr only, at once rather than after the bytes sent have left.
void serial_line_last_words(int) {
  if (const int fd = g_line.fd.exchange(-1); fd >= 0) ::tcsetattr(fd, TCSANOW, &g_line.found);
}

std::unique_ptr<SerialPort> make_posix_serial(int port, std::chrono::milliseconds time_out,
                                              RunFiles* run) {
  return std::make_unique<PosixSerial>(port, time_out, run);
}

}  // namespace bw::platform
