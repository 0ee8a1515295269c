#include "posix/printer_port.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "port_fixture.h"
#include "process.h"
#include "texts.h"

namespace bw::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using bw::testing::file_text;
using PrinterPortTest = testing::PortFixture;

// How a write went: the bytes taken and the status of the first byte not taken.
using Sent = std::pair<std::size_t, std::uint8_t>;
constexpr std::uint8_t kPrinted = printer_status::printed;

Sent print(PrinterPort& printer, std::string_view text) {
  const PortWrite sent = printer.write(text);
  return {sent.taken, sent.status};
}

TEST_F(PrinterPortTest, PrinterCapturesToAFileAfterWhatItHeld) {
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
  EXPECT_EQ(file_text(first), "earlier\r\nLog\r\n\x0c");
  EXPECT_EQ(file_text(second), "two");
  EXPECT_EQ(lpt1->device().device, first.string());
  EXPECT_TRUE(lpt1->device().from_variable);
}

TEST_F(PrinterPortTest, PrinterThatCannotBeOpenedTimesOutAtEveryByte) {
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

TEST_F(PrinterPortTest, PrinterOnAPipe) {
  const fs::path fifo = scratch_ / "lpt1.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  point("BWLOGSUM_LPT1", fifo);

  // Nobody reading: the printer is not there.
  EXPECT_EQ(print(*make_posix_printer(1), "x"), Sent(0, printer_status::time_out));

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto printer = make_posix_printer(1, 200ms);
  EXPECT_EQ(print(*printer, "page\r\n"), Sent(6, kPrinted));
  EXPECT_EQ(testing::drain(reader, 6), "page\r\n");

  // A text larger than the pipe holds while nobody reads: what fitted is taken, the rest
  // times out.
  const std::string long_text(1 << 20, 'p');
  const Sent stalled = print(*printer, long_text);
  EXPECT_GT(stalled.first, 0u);
  EXPECT_LT(stalled.first, long_text.size());
  EXPECT_EQ(stalled.second, printer_status::time_out);
  EXPECT_EQ(testing::drain(reader, stalled.first).size(), stalled.first);

  // The reader goes away: an I/O error, and no signal ends the program.
  ::close(reader);
  EXPECT_EQ(print(*printer, "y"), Sent(0, printer_status::io_error));
}

TEST_F(PrinterPortTest, PrinterRefusalsBecomeStatusBits) {
  point("BWLOGSUM_LPT1", "/dev/full");
  EXPECT_EQ(print(*make_posix_printer(1), "x"), Sent(0, printer_status::out_of_paper));

  bw::testing::PtyLine line;
  ASSERT_TRUE(line.opened());
  point("BWLOGSUM_LPT2", line.name());
  auto printer = make_posix_printer(2);
  EXPECT_EQ(print(*printer, "x"), Sent(1, kPrinted));
  EXPECT_EQ(testing::drain(line.far_side(), 1), "x");
  line.hang_up();  // the device is gone: writes fail with EIO
  EXPECT_EQ(print(*printer, "y"), Sent(0, printer_status::io_error));
}

// "|" and a command: /bin/sh runs it once the report is complete, with the whole report as its
// standard input.
TEST_F(PrinterPortTest, APrintCommandTakesTheBytesAndItsExitIsTheOutcome) {
  const fs::path started = scratch_ / "started";
  const fs::path out = scratch_ / "out.prn";
  // Nothing runs without a byte: a channel opened and closed on the port starts nothing.
  point("BWLOGSUM_LPT1", "|touch '" + started.string() + "'");
  auto idle = make_posix_printer(1);
  EXPECT_EQ(idle->open(), PortOutcome());
  EXPECT_EQ(idle->close(), PortOutcome());
  EXPECT_FALSE(fs::exists(started));

  point("BWLOGSUM_LPT1", "|cat > '" + out.string() + "'");
  auto printer = make_posix_printer(1);
  ASSERT_EQ(printer->open(), PortOutcome());
  EXPECT_EQ(printer->device().device, "|cat > '" + out.string() + "'");
  const std::string report = "Log for June 14\r\n" + std::string(200000, 'r');
  EXPECT_EQ(print(*printer, report), Sent(report.size(), kPrinted));
  EXPECT_EQ(print(*printer, "\x0c"), Sent(1, kPrinted));
  EXPECT_FALSE(fs::exists(out)) << "started before the report was complete";
  // The close starts the command on the whole report and waits for it to write the file.
  EXPECT_EQ(printer->close(), PortOutcome());
  EXPECT_EQ(file_text(out), report + "\x0c");
  // The next byte starts it again.
  EXPECT_EQ(print(*printer, "again"), Sent(5, kPrinted));
  EXPECT_EQ(printer->close(), PortOutcome());
  EXPECT_EQ(file_text(out), "again");

  // A command that fails, or that a signal ends, has not printed the report: the close says so.
  for (const std::string command : {"|false", "|cat >/dev/null; exit 3", "|kill -9 $$"}) {
    point("BWLOGSUM_LPT1", command);
    auto failing = make_posix_printer(1);
    EXPECT_EQ(print(*failing, "page\r\n"), Sent(6, kPrinted)) << command;
    EXPECT_EQ(failing->close(), PortOutcome(Status::device(device_code::general_failure)))
        << command;
  }
}

// A report let go before its close, after a failure, never starts the command, however much of
// it was kept.
TEST_F(PrinterPortTest, AnAbandonedReportNeverStartsThePrintCommand) {
  const fs::path started = scratch_ / "started";
  point("BWLOGSUM_LPT1", "|touch '" + started.string() + "'; cat >/dev/null");
  auto printer = make_posix_printer(1, 200ms);
  const std::string report(1 << 20, 'r');
  EXPECT_EQ(print(*printer, report), Sent(report.size(), kPrinted));
  printer->abandon();
  EXPECT_EQ(printer->close(), PortOutcome());  // nothing left to print
  EXPECT_FALSE(fs::exists(started));
}

// The report is kept in memory, which the file-size limit bounds as it bounds a file: what fits
// is kept, and the rest is out of paper, as on a full capture file.
TEST_F(PrinterPortTest, AReportThatCannotBeKeptWholeIsOutOfPaper) {
  point("BWLOGSUM_LPT1", "|cat >/dev/null");
  auto printer = make_posix_printer(1);
  ASSERT_EQ(printer->open(), PortOutcome());  // SIGXFSZ is ignored from here on
  rlimit found{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &found), 0);
  const rlimit small{1024, found.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Sent sent = print(*printer, std::string(2048, 'r'));
  ::setrlimit(RLIMIT_FSIZE, &found);
  EXPECT_EQ(sent, Sent(1024, printer_status::out_of_paper));
  EXPECT_EQ(printer->device().trouble.words(), "file too large");
  printer->abandon();
}

// A failed command's whole process group is ended, its background children with it, before the
// close returns; a command that printed keeps what it left running.
TEST_F(PrinterPortTest, AFailedPrintCommandLeavesNoProcessBehind) {
  const fs::path pid = scratch_ / "pid";
  const struct {
    const char* what;
    std::string command;
    PortOutcome closed;
    bool child_left;
  } cases[] = {
      {"fails", "|sleep 30 & echo $! > '" + pid.string() + "'; cat >/dev/null; exit 3",
       Status::device(device_code::general_failure), false},
      {"times out",
       "|sleep 30 & echo $! > '" + pid.string() + "'; sleep 30",
       {Status::ok(), printer_status::time_out},
       false},
      {"prints", "|sleep 30 & echo $! > '" + pid.string() + "'; cat >/dev/null", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    point("BWLOGSUM_LPT1", c.command);
    auto printer = make_posix_printer(1, 200ms);
    ASSERT_EQ(print(*printer, "page\r\n"), Sent(6, kPrinted));
    EXPECT_EQ(printer->close(), c.closed);
    const int child = std::stoi(file_text(pid));
    EXPECT_EQ(bw::testing::process_ended(child), !c.child_left);
    if (c.child_left) ::kill(child, SIGKILL);
  }
}

// At the close a command must take the whole report: the time-out counts from the last byte it
// took, and a command that stops is continued once.
TEST_F(PrinterPortTest, AtTheCloseAPrintCommandTakesTheWholeReportOrFails) {
  const struct {
    const char* what;
    std::string command;
    PortOutcome closed;
  } cases[] = {
      {"takes nothing", "|sleep 20", {Status::ok(), printer_status::time_out}},
      {"ends without reading", "|sleep 0.1", Status::device(device_code::general_failure)},
      {"reads it slowly, a line every 50 ms", "|while read -r line; do sleep 0.05; done", {}},
      {"reads a part and stops",
       "|dd bs=50 count=1 of=/dev/null 2>/dev/null; sleep 20",
       {Status::ok(), printer_status::time_out}},
      {"reads a part and exits with 0", "|head -c 10 >/dev/null",
       Status::device(device_code::general_failure)},
      // Continued once, it goes on to its end.
      {"stops itself once", "|cat >/dev/null; kill -STOP $$", {}},
      {"stops itself twice",
       "|cat >/dev/null; kill -STOP $$; kill -STOP $$",
       {Status::ok(), printer_status::time_out}},
      {"stops itself twice before it reads",
       "|kill -STOP $$; kill -STOP $$; cat >/dev/null",
       {Status::ok(), printer_status::time_out}},
      {"a child of it stops itself twice, its shell waiting for it",
       "|cat >/dev/null; sh -c 'kill -STOP $$; kill -STOP $$'",
       {Status::ok(), printer_status::time_out}},
  };
  std::string report;
  for (int line = 1; line <= 20; ++line) report += "line " + std::to_string(line) + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    point("BWLOGSUM_LPT1", c.command);
    auto printer = make_posix_printer(1, 200ms);
    EXPECT_EQ(print(*printer, report), Sent(report.size(), kPrinted));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(printer->close(), c.closed);
    // Ended, not waited for: twenty seconds of sleep cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  }
}

// Why the device failed goes with it, for the failure's hint: the system's words, or what
// became of the print command.
TEST_F(PrinterPortTest, TheDeviceTellsWhyItFailed) {
  enum class At { open, write, close };
  const struct {
    const char* what;
    std::string device;  // "@" stands for the scratch directory
    At at;
    std::uint8_t status;  // of the open or the write; a close fails as a device error
    std::string trouble;
  } cases[] = {
      {"a capture file that is not there", "@/no-printer", At::write, printer_status::time_out,
       "no such file or directory"},
      {"a full capture file", "/dev/full", At::write, printer_status::out_of_paper,
       "no space left on device"},
      {"no command", "|  ", At::open, printer_status::time_out, "it names no command"},
      {"a command that ends with the report unread", "|sleep 0.2; exit 3", At::close, 0,
       "it exited with status 3 before it had read the whole report"},
      {"a command that reads a part and exits with 0", "|head -c 2 >/dev/null", At::close, 0,
       "it exited with status 0 before it had read the whole report"},
      {"a command that fails", "|cat >/dev/null; exit 3", At::close, 0, "it exited with status 3"},
      {"a command that a signal ends", "|cat >/dev/null; kill -TERM $$", At::close, 0,
       "it was ended by SIGTERM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string device = scratch_.at_dir(c.device);
    point("BWLOGSUM_LPT1", device);
    auto printer = make_posix_printer(1, 2s);
    const PortOutcome opened = printer->open();
    if (c.at == At::open) {
      EXPECT_EQ(opened.status, c.status);
    } else if (c.at == At::write) {
      EXPECT_EQ(print(*printer, "page\r\n"), Sent(0, c.status));
    } else {
      EXPECT_EQ(print(*printer, "page\r\n"), Sent(6, kPrinted));
      EXPECT_EQ(printer->close(), PortOutcome(Status::device(device_code::general_failure)));
    }
    EXPECT_EQ(printer->device().device, device);
    EXPECT_EQ(printer->device().trouble.words(), c.trouble);
    printer->abandon();
  }
}

// Said while the console is drawn: kept until the console has given the terminal back.
TEST_F(PrinterPortTest, WhatAPrintCommandSaysCanWaitForTheConsole) {
  point("BWLOGSUM_LPT1", "|cat >/dev/null; echo request id is office-13; echo warned >&2");
  auto printer = make_posix_printer(1, 200ms, PrintCommand::Output::after_the_console);
  ASSERT_EQ(print(*printer, "page\r\n"), Sent(6, kPrinted));
  const fs::path errors = scratch_ / "errors";
  const int kept = ::dup(STDERR_FILENO);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  EXPECT_EQ(printer->close(), PortOutcome());
  const std::string before_console = file_text(errors);
  write_print_commands_output();
  ::dup2(kept, STDERR_FILENO);
  ::close(kept);
  ::close(file);
  EXPECT_EQ(before_console, "");
  EXPECT_EQ(file_text(errors), "request id is office-13\nwarned\n");
}

}  // namespace
}  // namespace bw::platform
