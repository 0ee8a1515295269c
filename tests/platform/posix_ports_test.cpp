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
  std::vector<std::uint8_t> print(PrinterPort& printer, std::string_view text) {
    std::vector<std::uint8_t> statuses;
    for (char c : text) statuses.push_back(printer.send(static_cast<std::uint8_t>(c)));
    return statuses;
  }

  fs::path scratch_;
};

TEST_F(PortsTest, PrinterCapturesToAFileAfterWhatItHeld) {
  const fs::path first = scratch_ / "lpt1.prn";
  const fs::path second = scratch_ / "lpt2.prn";
  std::ofstream(first) << "earlier\r\n";
  std::ofstream(second) << "";
  point("BWLOGSUM_LPT1", first);
  point("BWLOGSUM_LPT2", second);
  auto lpt1 = make_posix_printer(1);
  auto lpt2 = make_posix_printer(2);

  EXPECT_EQ(print(*lpt1, "Log\r\n\x0c"), std::vector<std::uint8_t>(6, printer_status::printed));
  EXPECT_EQ(print(*lpt2, "two"), std::vector<std::uint8_t>(3, printer_status::printed));
  EXPECT_EQ(read_file(first), "earlier\r\nLog\r\n\x0c");
  EXPECT_EQ(read_file(second), "two");
}

TEST_F(PortsTest, PrinterThatCannotBeOpenedTimesOutAtEveryByte) {
  const fs::path missing = scratch_ / "no-printer";
  point("BWLOGSUM_LPT1", missing);
  auto printer = make_posix_printer(1);
  EXPECT_EQ(print(*printer, "ab"), std::vector<std::uint8_t>(2, printer_status::time_out));
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(PortsTest, PrinterOnAPipe) {
  const fs::path fifo = scratch_ / "lpt1.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  point("BWLOGSUM_LPT1", fifo);

  // Nobody reading: the printer is not there.
  EXPECT_EQ(make_posix_printer(1)->send('x'), printer_status::time_out);

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = make_posix_printer(1);
  EXPECT_EQ(print(*printer, "page\r\n"), std::vector<std::uint8_t>(6, printer_status::printed));
  EXPECT_EQ(drain(reader, 6), "page\r\n");

  // The reader goes away: an I/O error, and no signal ends the program.
  ::close(reader);
  EXPECT_EQ(printer->send('y'), printer_status::io_error);
}

TEST_F(PortsTest, PrinterRefusalsBecomeStatusBits) {
  point("BWLOGSUM_LPT1", "/dev/full");
  EXPECT_EQ(make_posix_printer(1)->send('x'), printer_status::out_of_paper);

  Pty line;
  ASSERT_FALSE(line.slave.empty());
  point("BWLOGSUM_LPT2", line.slave);
  auto printer = make_posix_printer(2);
  EXPECT_EQ(printer->send('x'), printer_status::printed);
  EXPECT_EQ(drain(line.master, 1), "x");
  line.close_master();  // the device is gone: writes fail with EIO
  EXPECT_EQ(printer->send('y'), printer_status::io_error);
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
