/*
 * Lets code written against platform::Host run with no terminal or device attached, while its file
 * and memory calls still go to the machine. BenchHost owns one object of each kind and hands out
 * references to it, so those references last only as long as the host does. Output is dropped but
 * reported as a success, and the keyboard is reported absent. The one input is `tail`, to be set
 * before the timed code asks for the command tail.
 */
#pragma once
// A host for timing the summariser's steps inside one process: the machine's own files, a
// screen that shows nothing, no keyboard, a clock fixed at 1 January 1992 and ports that take
// every byte.
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/posix_files.h"
#include "platform/posix_memory.h"

namespace bw::bench {

class NullVideo : public platform::Video {
 public:
  platform::CursorPosition start_cursor() override { return {1, 1}; }
  void row_scrolled_off(const platform::Cell*) override {}
  // The callback still has to run though nothing is drawn: skipping it would drop the work the
  // caller put in it.
  void change(const platform::Frame&, platform::ModelChange change) override { change(); }
  void flush(const platform::Frame&) override {}
  void beep() override {}
  void finish(const platform::Frame&) override {}
};

class NoKeyboard : public platform::Keyboard {
 public:
  bool present() override { return false; }
  std::string poll() override { return {}; }
  void idle() override {}
};

class FixedClock : public platform::Clock {
 public:
  // Time never advances here, so an interval measured with this clock is zero; the benchmarks need
  // a clock of their own.
  platform::DateTime now() override { return {1992, 1, 1, 6, 0, 0}; }
};

class SinkPrinter : public platform::PrinterPort {
 public:
  Status open() override { return Status::ok(); }
  // Claims the whole length, so a caller that checks for a short write finds nothing left over.
  platform::PortWrite write(std::string_view bytes) override { return {bytes.size()}; }
  Status close() override { return Status::ok(); }
  void abandon() override {}
  platform::PortDevice device() const override { return {}; }
};

class SinkSerial : public platform::SerialPort {
 public:
  Result open(const platform::SerialSettings&) override { return Result::ok; }
  Result send(std::string_view) override { return Result::ok; }
  Status close() override { return Status::ok(); }
};

class BenchHost : public platform::Host {
 public:
  std::string command_tail() override { return tail; }
  platform::Video& video() override { return video_; }
  platform::Keyboard& keyboard() override { return keyboard_; }
  platform::Files& files() override { return files_; }
  platform::Clock& clock() override { return clock_; }
  // The number is ignored: all printers share one sink, as all serial ports do below.
  platform::PrinterPort& printer(int) override { return printer_; }
  platform::SerialPort& serial(int) override { return serial_; }
  void write_standard_output(std::string_view) override {}
  bool console_on_terminal() override { return false; }
  void write_standard_error(std::string_view) override {}
  std::string current_directory() override { return {}; }
  platform::Memory& memory() override { return memory_; }

  std::string tail;

 private:
  NullVideo video_;
  NoKeyboard keyboard_;
  platform::PosixFiles files_;
  FixedClock clock_;
  SinkPrinter printer_;
  SinkSerial serial_;
  platform::PosixMemory memory_;
};

}  // namespace bw::bench
