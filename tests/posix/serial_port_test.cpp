#include "posix/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "port_fixture.h"
#include "texts.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bw::testing::file_text;
using SerialPortTest = testing::PortFixture;

TEST_F(SerialPortTest, SerialLineIsSetUpAndCarriesTheBytes) {
  const bw::testing::PtyLine line;
  ASSERT_TRUE(line.opened());
  point("BWLOGSUM_COM1", line.name());
  auto port = make_posix_serial(1);
  ASSERT_EQ(port->open({2400, 'E', 7, 2}), SerialPort::Result::ok);

  // A pseudo-terminal keeps the speed and the stop bits, but always 8 bits without parity.
  termios settings{};
  ASSERT_EQ(::tcgetattr(line.far_side(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), B2400);
  EXPECT_FALSE(settings.c_cflag & PARODD);
  EXPECT_TRUE(settings.c_cflag & CSTOPB);
  EXPECT_TRUE(settings.c_cflag & CLOCAL);
  EXPECT_FALSE(settings.c_oflag & OPOST);

  // Raw: a line feed is not turned into CR LF, no byte is held back.
  EXPECT_EQ(port->send("Log\r\n\x1a\x7f"), SerialPort::Result::ok);
  EXPECT_EQ(testing::drain(line.far_side(), 7), "Log\r\n\x1a\x7f");

  ASSERT_EQ(port->open({9600, 'O', 8, 1}), SerialPort::Result::ok);  // opens afresh
  ASSERT_EQ(::tcgetattr(line.far_side(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), B9600);
  EXPECT_TRUE(settings.c_cflag & PARODD);
  EXPECT_FALSE(settings.c_cflag & CSTOPB);
  port->close();

  // The line is left as it was found before the first open.
  line.expect_settings_as_found();
}

// What the line is set to, which a pseudo-terminal does not keep whole (it clears the parity
// and the data bits): the framing bits of c_cflag and the speed, from a line found with other
// settings.
TEST(SerialLineSettings, EachSettingReachesTheLinesTermios) {
  const struct {
    SerialSettings settings;
    tcflag_t framing;  // of CSIZE, PARENB, PARODD and CSTOPB
    speed_t speed;
  } cases[] = {
      {{9600, 'N', 8, 1}, CS8, B9600},
      {{2400, 'E', 7, 1}, CS7 | PARENB, B2400},
      {{1200, 'O', 7, 2}, CS7 | PARENB | PARODD | CSTOPB, B1200},
      {{300, 'O', 8, 1}, CS8 | PARENB | PARODD, B300},
      {{19200, 'E', 6, 2}, CS6 | PARENB | CSTOPB, B19200},
      {{110, 'N', 5, 2}, CS5 | CSTOPB, B110},
  };
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB;
  for (const auto& c : cases) {
    const SerialSettings& s = c.settings;
    SCOPED_TRACE(std::to_string(s.baud) + "," + s.parity + "," + std::to_string(s.data_bits) + "," +
                 std::to_string(s.stop_bits));
    // Found with every framing bit, hardware flow control and another speed.
    termios line{};
    line.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
    line.c_lflag = ICANON | ECHO;
    line.c_oflag = OPOST;
    EXPECT_EQ(::cfsetospeed(&line, B38400), 0);
    EXPECT_EQ(::cfsetispeed(&line, B38400), 0);
    if (!line_settings(s, line)) {
      ADD_FAILURE() << "the settings were refused";
      continue;
    }
    EXPECT_EQ(line.c_cflag & kFraming, c.framing);
    EXPECT_EQ(::cfgetospeed(&line), c.speed);
    EXPECT_EQ(::cfgetispeed(&line), c.speed);
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u) << "the modem lines are waited for";
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u) << "not raw";
    EXPECT_EQ(line.c_oflag & OPOST, 0u) << "not raw";
  }
}

TEST_F(SerialPortTest, SerialPortNotFitted) {
  const bw::testing::PtyLine line;
  ASSERT_TRUE(line.opened());
  const std::string missing = (scratch_ / "no-port").string();
  const struct {
    std::string device;
    SerialSettings settings;
    std::string trouble;  // why, as the port's device tells it
  } cases[] = {
      {missing, {}, "no such file or directory"},
      {line.name(), {12345, 'N', 8, 1}, "the line takes no such settings"},
      {line.name(), {9600, 'N', 9, 1}, "the line takes no such settings"},
      {line.name(), {9600, 'X', 8, 1}, "the line takes no such settings"},
      {line.name(), {9600, 'N', 8, 3}, "the line takes no such settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device + " " + std::to_string(c.settings.baud));
    point("BWLOGSUM_COM1", c.device);
    auto port = make_posix_serial(1);
    EXPECT_EQ(port->open(c.settings), SerialPort::Result::not_fitted);
    EXPECT_EQ(port->send("x"), SerialPort::Result::not_fitted);
    const PortDevice device = port->device();
    EXPECT_EQ(device.variable, "BWLOGSUM_COM1");
    EXPECT_EQ(device.device, c.device);
    EXPECT_TRUE(device.from_variable);
    EXPECT_EQ(device.trouble.words(), c.trouble);
  }
  ::unsetenv("BWLOGSUM_COM2");
  auto unset = make_posix_serial(2);
  if (!fs::exists("/dev/ttyS1")) {
    EXPECT_EQ(unset->open({}), SerialPort::Result::not_fitted);
  }
  EXPECT_EQ(unset->device().device, "/dev/ttyS1");
  EXPECT_FALSE(unset->device().from_variable);
}

TEST_F(SerialPortTest, SerialLineNobodyReadsTimesOut) {
  const bw::testing::PtyLine line;
  ASSERT_TRUE(line.opened());
  point("BWLOGSUM_COM1", line.name());
  auto port = make_posix_serial(1, 200ms);
  ASSERT_EQ(port->open({}), SerialPort::Result::ok);
  const std::string report(1 << 20, 'r');  // more than the line can buffer
  EXPECT_EQ(port->send(report), SerialPort::Result::time_out);
}

// A FIFO is a line whose far side answers once it is read: the port waits for a reader until the
// time-out, and never reads its own bytes back.
TEST_F(SerialPortTest, SerialPortOnAFifoWaitsForItsReaderUntilTheTimeOut) {
  const fs::path fifo = scratch_ / "com1.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  point("BWLOGSUM_COM1", fifo);
  auto port = make_posix_serial(1, 200ms);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(port->open({}), SerialPort::Result::time_out);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 200ms);
  EXPECT_EQ(port->device().trouble.words(), "it is a named pipe that nobody reads");

  int reader = -1;
  std::thread far_side([&] {
    std::this_thread::sleep_for(50ms);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  });
  auto answered = make_posix_serial(1, 2s);
  EXPECT_EQ(answered->open({}), SerialPort::Result::ok);
  far_side.join();
  ASSERT_GE(reader, 0);
  EXPECT_EQ(answered->send("report\r\n"), SerialPort::Result::ok);
  EXPECT_FALSE(answered->close().failed);
  EXPECT_EQ(testing::drain(reader, 8), "report\r\n");
  ::close(reader);
}

TEST_F(SerialPortTest, SerialCaptureToAPlainFile) {
  const fs::path capture = scratch_ / "com1.txt";
  std::ofstream(capture) << "";
  point("BWLOGSUM_COM1", capture);
  auto port = make_posix_serial(1);
  ASSERT_EQ(port->open({}), SerialPort::Result::ok);
  EXPECT_EQ(port->send("report\r\n"), SerialPort::Result::ok);
  port->close();
  EXPECT_EQ(file_text(capture), "report\r\n");
}

}  // namespace
}  // namespace bw::platform
