#include "platform/posix_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bw::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whatever arrives on `fd` until `want` bytes came or nothing more comes for a while.
std::string drain(int fd, std::size_t want) {
  std::string got;
  char buffer[4096];
  while (got.size() < want) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 2000) <= 0) break;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A pseudo-terminal: the master side is the far end of the line, the slave side the port.
struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
      slave = ::ptsname(master);
    }
  }
  ~Pty() { close_master(); }
  void close_master() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

class PortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/bwports_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    for (const char* name : {"BWLOGSUM_LPT1", "BWLOGSUM_LPT2", "BWLOGSUM_COM1"}) ::unsetenv(name);
    fs::remove_all(scratch_);
  }
  static void point(const char* variable, const std::string& path) {
    ::setenv(variable, path.c_str(), 1);
  }
  // How a write went: the bytes taken and the status of the first byte not taken.
  static std::pair<std::size_t, std::uint8_t> print(PrinterPort& printer, std::string_view text) {
    const PortWrite sent = printer.write(text);
    return {sent.taken, sent.status};
  }

  fs::path scratch_;
};

using Sent = std::pair<std::size_t, std::uint8_t>;
constexpr std::uint8_t kPrinted = printer_status::printed;

TEST_F(PortsTest, PrinterCapturesToAFileAfterWhatItHeld) {
  const fs::path first = scratch_ / "lpt1.prn";
  const fs::path second = scratch_ / "lpt2.prn";
  std::ofstream(first) << "earlier\r\n";
  std::ofstream(second) << "";
  point("BWLOGSUM_LPT1", first);
  point("BWLOGSUM_LPT2", second);
  auto lpt1 = make_posix_printer(1);
  auto lpt2 = make_posix_printer(2);

  EXPECT_EQ(print(*lpt1, "Log\r\n\x0c"), Sent(6, kPrinted));
  EXPECT_EQ(print(*lpt2, "two"), Sent(3, kPrinted));
  EXPECT_EQ(read_file(first), "earlier\r\nLog\r\n\x0c");
  EXPECT_EQ(read_file(second), "two");
  EXPECT_EQ(lpt1->device().device, first.string());
  EXPECT_TRUE(lpt1->device().from_variable);
}

TEST_F(PortsTest, PrinterThatCannotBeOpenedTimesOutAtEveryByte) {
  const fs::path missing = scratch_ / "no-printer";
  point("BWLOGSUM_LPT1", missing);
  auto printer = make_posix_printer(1);
  EXPECT_EQ(print(*printer, "ab"), Sent(0, printer_status::time_out));
  EXPECT_EQ(print(*printer, "ab"), Sent(0, printer_status::time_out));
  EXPECT_FALSE(fs::exists(missing));
  // The diagnostic names what was tried, and the variable that sets it.
  EXPECT_EQ(printer->device().device, missing.string());
  EXPECT_EQ(printer->device().variable, "BWLOGSUM_LPT1");

  ::unsetenv("BWLOGSUM_LPT2");
  auto unset = make_posix_printer(2);
  if (!fs::exists("/dev/lp1")) {
    EXPECT_EQ(print(*unset, "ab"), Sent(0, printer_status::time_out));
  }
  EXPECT_EQ(unset->device().device, "/dev/lp1");
  EXPECT_FALSE(unset->device().from_variable);
}

TEST_F(PortsTest, PrinterOnAPipe) {
  const fs::path fifo = scratch_ / "lpt1.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  point("BWLOGSUM_LPT1", fifo);

  // Nobody reading: the printer is not there.
  EXPECT_EQ(print(*make_posix_printer(1), "x"), Sent(0, printer_status::time_out));

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = make_posix_printer(1, 200ms);
  EXPECT_EQ(print(*printer, "page\r\n"), Sent(6, kPrinted));
  EXPECT_EQ(drain(reader, 6), "page\r\n");

  // A text larger than the pipe holds while nobody reads: what fitted is taken, the rest
  // times out.
  const std::string long_text(1 << 20, 'p');
  const Sent stalled = print(*printer, long_text);
  EXPECT_GT(stalled.first, 0u);
  EXPECT_LT(stalled.first, long_text.size());
  EXPECT_EQ(stalled.second, printer_status::time_out);
  EXPECT_EQ(drain(reader, stalled.first).size(), stalled.first);

  // The reader goes away: an I/O error, and no signal ends the program.
  ::close(reader);
  EXPECT_EQ(print(*printer, "y"), Sent(0, printer_status::io_error));
}

TEST_F(PortsTest, PrinterRefusalsBecomeStatusBits) {
  point("BWLOGSUM_LPT1", "/dev/full");
  EXPECT_EQ(print(*make_posix_printer(1), "x"), Sent(0, printer_status::out_of_paper));

  Pty line;
  ASSERT_FALSE(line.slave.empty());
  point("BWLOGSUM_LPT2", line.slave);
  auto printer = make_posix_printer(2);
  EXPECT_EQ(print(*printer, "x"), Sent(1, kPrinted));
  EXPECT_EQ(drain(line.master, 1), "x");
  line.close_master();  // the device is gone: writes fail with EIO
  EXPECT_EQ(print(*printer, "y"), Sent(0, printer_status::io_error));
}

// "|" and a command: /bin/sh runs it, and its standard input takes the printer's bytes.
TEST_F(PortsTest, APrintCommandTakesTheBytesAndItsExitIsTheOutcome) {
  const fs::path started = scratch_ / "started";
  const fs::path out = scratch_ / "out.prn";
  // Nothing runs before the first byte: a channel opened and closed on the port starts nothing.
  point("BWLOGSUM_LPT1", "|touch '" + started.string() + "'");
  auto idle = make_posix_printer(1);
  ASSERT_FALSE(idle->open().failed);
  EXPECT_FALSE(idle->close().failed);
  EXPECT_FALSE(fs::exists(started));

  point("BWLOGSUM_LPT1", "|cat > '" + out.string() + "'");
  auto printer = make_posix_printer(1);
  ASSERT_FALSE(printer->open().failed);
  EXPECT_EQ(printer->device().device, "|cat > '" + out.string() + "'");
  const std::string report = "Log for June 14\r\n" + std::string(200000, 'r');
  EXPECT_EQ(print(*printer, report), Sent(report.size(), kPrinted));
  EXPECT_EQ(print(*printer, "\x0c"), Sent(1, kPrinted));
  // The close gives the command the end of its input and waits for it to write the file.
  EXPECT_FALSE(printer->close().failed);
  EXPECT_EQ(read_file(out), report + "\x0c");
  // The next byte starts it again.
  EXPECT_EQ(print(*printer, "again"), Sent(5, kPrinted));
  EXPECT_FALSE(printer->close().failed);
  EXPECT_EQ(read_file(out), "again");

  // A command that fails, or that a signal ends, has not printed the report: the close says so.
  for (const std::string command : {"|false", "|cat >/dev/null; exit 3", "|kill -9 $$"}) {
    point("BWLOGSUM_LPT1", command);
    auto failing = make_posix_printer(1);
    const Sent sent = print(*failing, "page\r\n");
    // It may be gone before the bytes are written: then the write is refused.
    EXPECT_TRUE(sent == Sent(6, kPrinted) || sent == Sent(0, printer_status::io_error)) << command;
    const Status closed = failing->close();
    EXPECT_TRUE(closed.failed) << command;
    EXPECT_EQ(closed.device_error, device_code::general_failure) << command;
  }
}

TEST_F(PortsTest, APrintCommandThatGoesAwayRefusesTheNextBytes) {
  point("BWLOGSUM_LPT1", "|head -c 10 >/dev/null");
  auto printer = make_posix_printer(1);
  // More than the pipe holds: the bytes after head has gone meet a closed pipe, and no signal
  // ends the program.
  const std::string report(1 << 20, 'r');
  const Sent sent = print(*printer, report);
  EXPECT_LT(sent.first, report.size());
  EXPECT_EQ(sent.second, printer_status::io_error);
  EXPECT_EQ(print(*printer, "more"), Sent(0, printer_status::io_error));
  printer->abandon();
}

TEST_F(PortsTest, APrintCommandThatNeverReadsTimesOutAndIsLeftToItself) {
  const fs::path done = scratch_ / "done";
  point("BWLOGSUM_LPT1", "|sleep 1; touch '" + done.string() + "' 2>/dev/null");
  auto printer = make_posix_printer(1, 200ms);
  const std::string report(1 << 20, 'r');
  EXPECT_EQ(print(*printer, report).second, printer_status::time_out);
  // After a failure the end of the program does not wait for it.
  const auto before = std::chrono::steady_clock::now();
  printer->abandon();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  EXPECT_FALSE(fs::exists(done));
}

TEST_F(PortsTest, SerialLineIsSetUpAndCarriesTheBytes) {
  Pty line;
  ASSERT_FALSE(line.slave.empty());
  point("BWLOGSUM_COM1", line.slave);
  termios found{};
  ASSERT_EQ(::tcgetattr(line.master, &found), 0);
  auto port = make_posix_serial(1);
  ASSERT_EQ(port->open({2400, 'E', 7, 2}), SerialPort::Result::ok);

  // A pseudo-terminal keeps the speed and the stop bits, but always 8 bits without parity.
  termios settings{};
  ASSERT_EQ(::tcgetattr(line.master, &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), B2400);
  EXPECT_FALSE(settings.c_cflag & PARODD);
  EXPECT_TRUE(settings.c_cflag & CSTOPB);
  EXPECT_TRUE(settings.c_cflag & CLOCAL);
  EXPECT_FALSE(settings.c_oflag & OPOST);

  // Raw: a line feed is not turned into CR LF, no byte is held back.
  EXPECT_EQ(port->send("Log\r\n\x1a\x7f"), SerialPort::Result::ok);
  EXPECT_EQ(drain(line.master, 7), "Log\r\n\x1a\x7f");

  ASSERT_EQ(port->open({9600, 'O', 8, 1}), SerialPort::Result::ok);  // opens afresh
  ASSERT_EQ(::tcgetattr(line.master, &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), B9600);
  EXPECT_TRUE(settings.c_cflag & PARODD);
  EXPECT_FALSE(settings.c_cflag & CSTOPB);
  port->close();

  // The line is left as it was found before the first open.
  ASSERT_EQ(::tcgetattr(line.master, &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), ::cfgetospeed(&found));
  EXPECT_EQ(settings.c_cflag, found.c_cflag);
  EXPECT_EQ(settings.c_iflag, found.c_iflag);
  EXPECT_EQ(settings.c_oflag, found.c_oflag);
  EXPECT_EQ(settings.c_lflag, found.c_lflag);
}

TEST_F(PortsTest, SerialPortNotFitted) {
  Pty line;
  ASSERT_FALSE(line.slave.empty());
  const struct {
    std::string device;
    SerialSettings settings;
  } cases[] = {
      {(scratch_ / "no-port").string(), {}}, {line.slave, {12345, 'N', 8, 1}},
      {line.slave, {9600, 'N', 9, 1}},       {line.slave, {9600, 'X', 8, 1}},
      {line.slave, {9600, 'N', 8, 3}},
  };
  for (const auto& c : cases) {
    point("BWLOGSUM_COM1", c.device);
    auto port = make_posix_serial(1);
    EXPECT_EQ(port->open(c.settings), SerialPort::Result::not_fitted)
        << c.device << " " << c.settings.baud;
    EXPECT_EQ(port->send("x"), SerialPort::Result::not_fitted);
  }
}

TEST_F(PortsTest, SerialLineNobodyReadsTimesOut) {
  Pty line;
  ASSERT_FALSE(line.slave.empty());
  point("BWLOGSUM_COM1", line.slave);
  auto port = make_posix_serial(1, 200ms);
  ASSERT_EQ(port->open({}), SerialPort::Result::ok);
  const std::string report(1 << 20, 'r');  // more than the line can buffer
  EXPECT_EQ(port->send(report), SerialPort::Result::time_out);
}

TEST_F(PortsTest, SerialCaptureToAPlainFile) {
  const fs::path capture = scratch_ / "com1.txt";
  std::ofstream(capture) << "";
  point("BWLOGSUM_COM1", capture);
  auto port = make_posix_serial(1);
  ASSERT_EQ(port->open({}), SerialPort::Result::ok);
  EXPECT_EQ(port->send("report\r\n"), SerialPort::Result::ok);
  port->close();
  EXPECT_EQ(read_file(capture), "report\r\n");
}

}  // namespace
}  // namespace bw::platform
