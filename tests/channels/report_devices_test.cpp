#include "channels/report_devices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "failure_number.h"
#include "fake_host.h"
#include "report_channel_fixture.h"

// The devices as the report channel drives them.
namespace bw {
namespace {

using testing::failure_number;

using platform::SerialPort;
using testing::ChannelOnAFakeHost;
using testing::FakeHost;
namespace ps = platform::printer_status;

using ReportDeviceTest = testing::ReportChannelFixture;

// --- keyboard and null device ---

TEST_F(ReportDeviceTest, TheKeyboardTakesNoOutputAtAll) {
  channel.open_output("KYBD:");
  const std::function<void()> operations[] = {
      [&] { channel.write_text("A"); },      [&] { channel.write_text(""); },
      [&] { channel.line_end(); },           [&] { channel.write_number(3); },
      [&] { channel.advance_to_column(1); }, [&] { channel.advance_to_zone(); },
  };
  for (const auto& operation : operations)
    EXPECT_EQ(failure_number(operation), error::bad_file_mode);
}

TEST_F(ReportDeviceTest, TheNullDeviceDropsEverythingAndStaysAtColumnOne) {
  channel.open_output("NULL:");
  channel.write_text("ADVENT.ZIP");
  EXPECT_EQ(channel.write_position(), 1);
  channel.advance_to_column(30);  // the position can never get there: the advance still ends
  channel.advance_to_zone();
  channel.line_end();
  EXPECT_EQ(channel.write_position(), 1);
  EXPECT_TRUE(host.files_.files.empty());
  EXPECT_EQ(testing::screen_text(console.frame()).find_first_not_of('\n'), std::string::npos);
}

// --- files ---

TEST_F(ReportDeviceTest, AFileGetsEachTextInOneWriteCrLfLineEndsAndNoLineWidth) {
  channel.open_output("R.TXT");
  const std::string long_text(100, 'x');
  const int before = host.plan.operations;
  channel.write_text(long_text);
  channel.write_number(14);
  EXPECT_EQ(host.plan.operations - before, 2);
  EXPECT_EQ(channel.write_position(), 105);
  channel.line_end();
  EXPECT_EQ(channel.write_position(), 1);
  EXPECT_EQ(file("R.TXT"), long_text + " 14 \r\n");
}

TEST_F(ReportDeviceTest, AFullDiskIs61AndTheFileKeepsWhatFitted) {
  host.files_.capacity = 6;
  channel.open_output("R.TXT");
  channel.write_text("ABCD");
  EXPECT_EQ(failure_number([&] { channel.write_text("EFGH"); }), error::disk_full);
  EXPECT_EQ(file("R.TXT"), "ABCDEF");
}

TEST_F(ReportDeviceTest, AFailedFileWriteGivesTheNumberOfItsDeviceError) {
  channel.open_output("R.TXT");
  host.plan.fail_at = host.plan.operations + 1;
  host.plan.fail_with = Status::device(device_code::not_ready);
  EXPECT_EQ(failure_number([&] { channel.line_end(); }), error::disk_not_ready);
}

// --- printer ports ---

TEST_F(ReportDeviceTest, APrinterStatusFailsAtTheFirstRefusedByte) {
  const std::pair<std::uint8_t, int> cases[] = {
      {ps::out_of_paper, error::out_of_paper},
      {ps::io_error, error::device_io_error},
      {ps::time_out, error::device_time_out},
      {ps::out_of_paper | ps::io_error, error::out_of_paper},
      {ps::io_error | ps::time_out, error::device_io_error},
  };
  for (const auto& [status, number] : cases) {
    ChannelOnAFakeHost fresh;  // a printer for each status: what it printed and let go is its own
    fresh.host.printers_[0].status_at[3] = status;
    fresh.channel.open_output("LPT1:");  // opening tests nothing
    EXPECT_EQ(failure_number([&] { fresh.channel.write_text("ABCDE"); }), number) << int(status);
    EXPECT_EQ(fresh.printed(), "AB");
    // The end of the failed run lets the printer go without waiting for it.
    fresh.channel.close_quietly();
    EXPECT_EQ(fresh.host.printers_[0].abandons, 1);
  }
}

// Texts and line ends that meet every part of the rule: a text that does not fit in the rest of
// the line (a text of a whole line too), a text longer than a line, a text that fills one, a
// line end right after, a lone CR among the text's own bytes.
const std::vector<std::string> kPrinterScript = {
    std::string(75, 'a'),
    "0123456789",
    "\n",
    std::string(90, 'b'),
    "\n",
    std::string(80, 'c'),
    "\n",
    "x",
    "\r\n\x0c",
    std::string(79, 'd'),
    "ef",
    std::string(80, 'f'),
    "",
    "\n",
    std::string(160, 'g'),
    "hij",
};

// Plays the script on a channel: "\n" alone is a line end, anything else a text.
void play(ReportChannel& out, const std::vector<std::string>& script) {
  for (const std::string& step : script) {
    if (step == "\n") {
      out.line_end(Location(4711));
    } else {
      out.write_text(step, Location(4711));
    }
  }
}

// What the script prints, piece by piece, written out by hand: kLineEnd is a line end the
// channel sends (the script's own or one the rule adds); every other piece is bytes of texts,
// each a column.
const std::string kLineEnd = "\r\n";
const std::vector<std::string> kPrinted = {
    std::string(75, 'a'),
    kLineEnd,  // ten digits do not fit after 75 columns
    "0123456789",
    kLineEnd,
    std::string(80, 'b'),
    kLineEnd,  // a text longer than a line: each full line ends itself
    std::string(10, 'b'),
    kLineEnd,
    std::string(80, 'c'),
    kLineEnd,  // a text that fills the line ends it
    kLineEnd,  // and the script's line end after it is an empty line
    "x",
    "\r\n\x0c",
    kLineEnd,  // the text's own bytes are 3 columns: 79 no longer fit
    std::string(79, 'd'),
    kLineEnd,  // nor do 2 after 79
    "ef",
    kLineEnd,  // a text of a whole line starts anew too
    std::string(80, 'f'),
    kLineEnd,
    kLineEnd,
    std::string(80, 'g'),
    kLineEnd,
    std::string(80, 'g'),
    kLineEnd,
    "hij",
};

std::string whole_printed_output() {
  std::string whole;
  for (const std::string& piece : kPrinted) whole += piece;
  return whole;
}

// The column count once the port has taken the first `taken` bytes of the output: the text
// bytes since the last line end it took whole; one cut after its CR leaves the count as it was.
int columns_after(std::size_t taken) {
  int columns = 0;
  for (const std::string& piece : kPrinted) {
    const std::size_t took = std::min(taken, piece.size());
    taken -= took;
    if (piece != kLineEnd) {
      columns += static_cast<int>(took);
    } else if (took == kLineEnd.size()) {
      columns = 0;
    }
  }
  return columns;
}

TEST_F(ReportDeviceTest, EachPrinterTextIsOneWriteOfTheBytesTheRuleLaysOut) {
  channel.open_output("LPT1:");
  play(channel, kPrinterScript);
  EXPECT_EQ(printed(), whole_printed_output());
  EXPECT_EQ(channel.write_position(), 4);  // after "hij"
  // The empty text sends nothing.
  EXPECT_EQ(host.printers_[0].writes, static_cast<int>(kPrinterScript.size()) - 1);
}

// Whatever byte the port refuses, the outcome is the one of a port that took the bytes one at a
// time: those before it printed, the column count where they left it, the refusal's error.
TEST_F(ReportDeviceTest, APrinterThatStopsTakingBytesAnywhereFailsAtThatByte) {
  const std::string whole = whole_printed_output();
  const std::pair<std::uint8_t, int> refusals[] = {
      {ps::out_of_paper, error::out_of_paper},
      {ps::io_error | ps::time_out, error::device_io_error},
      {ps::time_out, error::device_time_out},
  };
  for (std::size_t refused = 1; refused <= whole.size(); ++refused) {
    for (const auto& [status, number] : refusals) {
      ChannelOnAFakeHost fresh;  // the channel keeps a port's column count across opens
      fresh.host.printers_[0].status_at[static_cast<int>(refused)] = status;
      fresh.channel.open_output("LPT1:");
      SCOPED_TRACE("byte " + std::to_string(refused) + " " + std::to_string(status));
      const Failure failure = testing::failure_of([&] { play(fresh.channel, kPrinterScript); });
      EXPECT_EQ(failure.number, number);
      EXPECT_EQ(failure.where.value(), 4711);
      EXPECT_EQ(fresh.printed(), whole.substr(0, refused - 1));
      EXPECT_EQ(fresh.channel.write_position(), columns_after(refused - 1) + 1);
    }
  }
}

TEST_F(ReportDeviceTest, APrinterRefusedAtTheOpenPrintsNothing) {
  const struct {
    const char* what;
    platform::PortOutcome opened;
    int number;
  } cases[] = {
      {"a capture file that may not be used", Status::system(system_code::access_denied),
       error::path_file_access_error},
      {"a port that is not there",
       {Status::ok(), platform::printer_status::time_out},
       error::device_time_out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.printers_[1].open_status = c.opened;
    host.printers_[1].host_device = {"BWLOGSUM_LPT2", "/dev/lp1", false};
    const Failure failure = testing::failure_of([&] { channel.open_output("LPT2:"); });
    EXPECT_EQ(failure.number, c.number);
    EXPECT_FALSE(channel.is_open());
    EXPECT_EQ(failure.hint.words(),
              "the printer LPT2: is /dev/lp1 (nothing is set in BWLOGSUM_LPT2)")
        << "the port the refusal is about";
    EXPECT_EQ(printed(2), "");
    EXPECT_EQ(host.printers_[1].writes, 0);
  }
}

// --- serial ports ---

// The settings themselves are read as in serial_settings_test.cpp; here they reach the port that
// the name chose, and a name whose settings do not read opens no port.
TEST_F(ReportDeviceTest, SerialSettingsAfterTheDeviceNameReachThePort) {
  struct Case {
    std::string name;
    long baud;
    char parity;
    int data_bits;
    int stop_bits;
  };
  const Case cases[] = {
      {"COM1:", 9600, 'N', 8, 1},           {"COM1:2400", 2400, 'N', 8, 1},
      {"COM2:1200,E,7,2", 1200, 'E', 7, 2}, {"COM1:,O", 9600, 'O', 8, 1},
      {"COM1:300,,,2", 300, 'N', 8, 2},     {"COM2:9600,N,8,1", 9600, 'N', 8, 1},
  };
  for (const auto& c : cases) {
    ChannelOnAFakeHost fresh;  // ports for each name: the one it did not choose is seen unopened
    fresh.channel.open_output(c.name);
    const auto& port = fresh.host.serials_[c.name[3] - '1'];
    if (!port.opened_with) {
      ADD_FAILURE() << c.name << " opened no serial port";
      continue;
    }
    EXPECT_FALSE(fresh.host.serials_[c.name[3] == '1' ? 1 : 0].opened_with) << c.name;
    EXPECT_EQ(port.opened_with->baud, c.baud) << c.name;
    EXPECT_EQ(port.opened_with->parity, c.parity) << c.name;
    EXPECT_EQ(port.opened_with->data_bits, c.data_bits) << c.name;
    EXPECT_EQ(port.opened_with->stop_bits, c.stop_bits) << c.name;
  }
  for (const std::string bad : {"COM1:9601", "COM1:FAST", "COM1:9600,X", "COM1:9600,N,9",
                                "COM1:9600,N,8,3", "COM1:9600,N,8,1,", "COM1: 9600"}) {
    EXPECT_EQ(failure_number([&] { channel.open_output(bad); }), error::bad_file_name) << bad;
    EXPECT_FALSE(host.serials_[0].opened_with) << bad;
  }
}

TEST_F(ReportDeviceTest, SerialPortFailuresAndLineEnds) {
  host.serials_[0].open_result = SerialPort::Result::not_fitted;
  EXPECT_EQ(failure_number([&] { channel.open_output("COM1:"); }), error::device_unavailable);
  host.serials_[0].open_result = SerialPort::Result::time_out;
  EXPECT_EQ(failure_number([&] { channel.open_output("COM1:"); }), error::device_time_out);
  host.serials_[0].open_result = SerialPort::Result::refused;  // its host file is the log
  EXPECT_EQ(failure_number([&] { channel.open_output("COM1:"); }), error::path_file_access_error);
  EXPECT_FALSE(channel.is_open());

  channel.open_output("COM2:");
  channel.write_text(std::string(90, 'x'));
  channel.line_end();
  EXPECT_EQ(host.serials_[1].sent, std::string(90, 'x') + "\r\n");
  host.serials_[1].send_result = SerialPort::Result::time_out;
  EXPECT_EQ(failure_number([&] { channel.write_text("y"); }), error::device_time_out);
  channel.close_quietly();
  EXPECT_TRUE(host.serials_[1].closed);
}

// --- the hints that failures on the devices carry ---

TEST(PortHint, TheDeviceWhatChoseItAndItsTrouble) {
  const struct {
    platform::PortDevice device;
    std::string hint;
  } cases[] = {
      {{"BWLOGSUM_LPT1", "/dev/lp0", false},
       "the printer LPT1: is /dev/lp0 (nothing is set in BWLOGSUM_LPT1)"},
      {{"BWLOGSUM_LPT1", "|lp -s", true}, "the printer LPT1: is |lp -s (from BWLOGSUM_LPT1)"},
      {{"BWLOGSUM_LPT1", "/dev/lp0", false, Hint::fixed("no such file or directory")},
       "the printer LPT1: is /dev/lp0 (nothing is set in BWLOGSUM_LPT1): no such file or "
       "directory"},
      {{"BWLOGSUM_LPT1", "|", true, Hint::fixed("it names no command")},
       "the printer LPT1: is | (from BWLOGSUM_LPT1): it names no command"},
      {{}, ""},  // a port that tells no device: no hint
  };
  for (const auto& c : cases) EXPECT_EQ(port_hint("the printer LPT1:", c.device), c.hint);
}

// A failure names what was at fault: the port and its device as the port tells it right after
// the failure, the keyboard, the settings; a file's failure carries the host's words.
TEST(DeviceFailureHints, EachFailureNamesWhatWasAtFault) {
  using platform::PortDevice;
  const PortDevice lpt2{"BWLOGSUM_LPT2", "printed.txt", true, Hint::fixed("no such file")};
  const PortDevice com1{"BWLOGSUM_COM1", "/dev/ttyS0", false, Hint::fixed("input/output error")};
  const struct {
    const char* what;
    std::function<void(FakeHost&)> set_up;
    std::function<void(ReportChannel&)> run;
    int number;
    std::string hint;
  } cases[] = {
      {"the keyboard", nullptr,
       [](ReportChannel& c) {
         c.open_output("KYBD:");
         c.line_end();
       },
       error::bad_file_mode, "KYBD: is the keyboard, which takes no report"},
      {"a printer refused at its open",
       [&](FakeHost& h) {
         h.printers_[1].host_device = lpt2;
         h.printers_[1].open_status = Status::system(system_code::access_denied);
       },
       [](ReportChannel& c) { c.open_output("LPT2:"); }, error::path_file_access_error,
       "the printer LPT2: is printed.txt (from BWLOGSUM_LPT2): no such file"},
      {"a printer that refuses a byte",
       [&](FakeHost& h) {
         h.printers_[1].host_device = lpt2;
         h.printers_[1].status_at[2] = ps::time_out;
       },
       [](ReportChannel& c) {
         c.open_output("LPT2:");
         c.write_text("AB");
       },
       error::device_time_out,
       "the printer LPT2: is printed.txt (from BWLOGSUM_LPT2): no such file"},
      {"a printer that fails at its close",
       [&](FakeHost& h) {
         h.printers_[1].host_device = lpt2;
         h.printers_[1].close_status = Status::device(device_code::general_failure);
       },
       [](ReportChannel& c) {
         c.open_output("LPT2:");
         c.write_text("AB");
         c.close();
       },
       error::device_io_error,
       "the printer LPT2: is printed.txt (from BWLOGSUM_LPT2): no such file"},
      {"a serial port that is not fitted",
       [&](FakeHost& h) {
         h.serials_[0].host_device = com1;
         h.serials_[0].open_result = SerialPort::Result::not_fitted;
       },
       [](ReportChannel& c) { c.open_output("COM1:"); }, error::device_unavailable,
       "the serial port COM1: is /dev/ttyS0 (nothing is set in BWLOGSUM_COM1): input/output "
       "error"},
      {"a serial port that takes nothing",
       [&](FakeHost& h) {
         h.serials_[0].host_device = com1;
         h.serials_[0].send_result = SerialPort::Result::time_out;
       },
       [](ReportChannel& c) {
         c.open_output("COM1:2400");
         c.write_text("A");
       },
       error::device_time_out,
       "the serial port COM1: is /dev/ttyS0 (nothing is set in BWLOGSUM_COM1): input/output "
       "error"},
      {"a serial port whose close fails",
       [&](FakeHost& h) {
         h.serials_[0].host_device = com1;
         h.serials_[0].close_status = Status::full();
       },
       [](ReportChannel& c) {
         c.open_output("COM1:");
         c.close();
       },
       error::disk_full,
       "the serial port COM1: is /dev/ttyS0 (nothing is set in BWLOGSUM_COM1): input/output "
       "error"},
      {"settings that do not read", nullptr, [](ReportChannel& c) { c.open_output("COM2:9600,Q"); },
       error::bad_file_name,
       "the settings after COM2: do not read: \"Q\" is no parity (N, E or O)"},
      {"no name, and the caller's words for it", nullptr,
       [](ReportChannel& c) { c.open_output("", Hint::fixed("F names no report file")); },
       error::bad_file_name, "F names no report file"},
      {"a report file the host refuses",
       [](FakeHost& h) {
         h.files_.refuse["R.TXT"] =
             Status::system(system_code::path_not_found).told(Hint::fixed("R.TXT: its words"));
       },
       [](ReportChannel& c) { c.open_output("R.TXT"); }, error::path_not_found, "R.TXT: its words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChannelOnAFakeHost fresh;  // a host for each case, set up its own way
    if (c.set_up) c.set_up(fresh.host);
    const Failure failure = testing::failure_of([&] { c.run(fresh.channel); });
    EXPECT_EQ(failure.number, c.number);
    EXPECT_EQ(failure.hint.words(), c.hint);
  }
}

// --- screen ---

TEST_F(ReportDeviceTest, OnTheScreenAFullLastRowLeavesThePositionAtColumnOne) {
  // A console takes its cursor from the video when it is made: one that starts on the last row.
  host.video_.start = {24, 1};
  Console bottom(host.video_, host.keyboard_);
  ReportChannel out(report_outlets(host), bottom);
  out.open_output("SCRN:");
  out.write_text(std::string(80, 'a'));
  EXPECT_EQ(out.write_position(), 1);
  out.advance_to_zone();
  out.write_text("NEXT");
  EXPECT_EQ(testing::row_text(bottom.frame(), 23), std::string(80, 'a'));
  EXPECT_EQ(testing::row_text(bottom.frame(), 24).substr(0, 18), std::string(14, ' ') + "NEXT");
}

TEST_F(ReportDeviceTest, OnTheScreenTextIsShownAsGlyphsAndCountedOneColumnEach) {
  channel.open_output("SCRN:");
  const std::string text = "Msg \x0c\x0b\x07\t\n\r\x1c\x1d\x1e\x1f";
  channel.write_text(text);
  EXPECT_EQ(channel.write_position(), 1 + static_cast<int>(text.size()));
  channel.advance_to_column(40);
  channel.write_text("second");
  EXPECT_EQ(testing::row_text(console.frame(), 1),
            text + std::string(39 - text.size(), ' ') + "second" + std::string(35, ' '));
  EXPECT_EQ(host.video_.beeps, 0);
}

}  // namespace
}  // namespace bw
