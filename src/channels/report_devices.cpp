#include "channels/report_devices.h"

#include <string>

#include "channels/file_sink.h"
#include "channels/printer_layout.h"

namespace bw {

BW_LOCATION_RANGE(19000);

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A kind of port: what a hint calls it, and the device names of its ports.
struct PortKind {
  std::string_view called;  // "the printer"
  std::string_view device;  // "LPT", before the port's number and the colon
};
constexpr PortKind kPrinter{"the printer", "LPT"};
constexpr PortKind kSerialPort{"the serial port", "COM"};

// A port as a hint names it: "the printer LPT1:", "the serial port COM2:".
std::string port_called(const PortKind& kind, int number) {
  return std::string(kind.called) + " " + std::string(kind.device) + std::to_string(number) + ":";
}

// Ends the run with error `failure`, unless it is 0, and names the port's device as the port
// tells it now, right after the failure.
template <typename Port>
void check_on_port(int failure, const Port& port, const PortKind& kind, int number,
                   Location where) {
  if (failure == 0) return;
  raise_failure(failure, where,
                Hint::made([&] { return port_hint(port_called(kind, number), port.device()); }));
}

// A printer port taken up or let go: the host's refusal first, then a port that does not
// answer; either names the port's device.
void check_port(const platform::PortOutcome& outcome, const platform::PrinterPort& port, int number,
                Location where) {
  int failure = error_from_status(outcome.host);
  if (failure == 0) failure = error_from_printer_status(outcome.status);
  check_on_port(failure, port, kPrinter, number, where);
}

class KeyboardDevice final : public ReportDevice {
 public:
  void write(std::string_view, Location where) override { check_output(where); }
  void line_end(Location where) override { check_output(where); }
  int position() const override { return 1; }
  void check_output(Location where) override {
    raise_failure(error::bad_file_mode, where,
                  Hint::fixed("KYBD: is the keyboard, which takes no report"));
  }
};

class ScreenDevice final : public ReportDevice {
 public:
  explicit ScreenDevice(Console& console) : console_(console) {}
  void write(std::string_view text, Location) override { console_.write_glyphs(text); }
  void line_end(Location) override { console_.line_end(); }
  int position() const override { return console_.write_column(); }

 private:
  Console& console_;
};

class NullDevice final : public ReportDevice {
 public:
  void write(std::string_view, Location) override {}
  void line_end(Location) override {}
  int position() const override { return 1; }
  bool drops_output() const override { return true; }
};

// A text reaches the port in one write, laid out on the printer's lines. What the port does not
// take is still judged byte by byte: the bytes it took are printed, the column count stands
// where they leave it, and the next byte is the one refused.
class PrinterDevice final : public ReportDevice {
 public:
  PrinterDevice(platform::PrinterPort& port, int number, int& columns)
      : port_(port), number_(number), columns_(columns) {}

  void write(std::string_view text, Location where) override {
    print(PrinterWrite::text(text), where);
  }
  void line_end(Location where) override { print(PrinterWrite::line_end(), where); }
  int position() const override { return columns_ + 1; }
  void close(Location where) override { check_port(port_.close(), port_, number_, where); }
  void close_quietly() override { port_.abandon(); }

 private:
  void print(const PrinterWrite& piece, Location where) {
    const int columns = with_memory(where, [&] { return piece.lay_out(columns_, bytes_); });
    if (bytes_.empty()) return;
    const platform::PortWrite sent = port_.write(bytes_);
    if (sent.taken >= bytes_.size()) {
      columns_ = columns;
      return;
    }
    columns_ = piece.columns_after(columns_, sent.taken);
    const int failure = error_from_printer_status(sent.status);
    // A port that stops short has refused the byte; one that gives no reason kept it waiting.
    check_on_port(failure != 0 ? failure : error::device_time_out, port_, kPrinter, number_, where);
  }

  platform::PrinterPort& port_;
  int number_;
  int& columns_;       // the port's own count, shared with every channel on it
  std::string bytes_;  // the write being laid out, its room kept for the next
};

// Devices without a line width (files, serial ports) count their own columns.
class UnboundedDevice : public ReportDevice {
 public:
  void write(std::string_view text, Location where) override {
    if (text.empty()) return;
    send(text, where);
    position_ += static_cast<int>(text.size());
  }
  void line_end(Location where) override {
    send(kCrLf, where);
    position_ = 1;
  }
  int position() const override { return position_; }

 protected:
  virtual void send(std::string_view bytes, Location where) = 0;

 private:
  int position_ = 1;
};

class FileDevice final : public UnboundedDevice {
 public:
  FileDevice(platform::Files& files, int handle) : files_(files), handle_(handle) {}
  void close(Location where) override { check(files_.close(handle_), where); }
  void close_quietly() override { files_.close(handle_); }

 private:
  void send(std::string_view bytes, Location where) override {
    write_whole(files_, handle_, bytes, where);
  }

  platform::Files& files_;
  int handle_;
};

int serial_failure(platform::SerialPort::Result result) {
  switch (result) {
    case platform::SerialPort::Result::ok: return 0;
    case platform::SerialPort::Result::not_fitted: return error::device_unavailable;
    case platform::SerialPort::Result::time_out: return error::device_time_out;
    case platform::SerialPort::Result::refused: return error::path_file_access_error;
  }
  return error::internal_error;
}

class SerialDevice final : public UnboundedDevice {
 public:
  SerialDevice(platform::SerialPort& port, int number) : port_(port), number_(number) {}
  void close(Location where) override {
    check_on_port(error_from_status(port_.close()), port_, kSerialPort, number_, where);
  }
  void close_quietly() override { port_.close(); }

 private:
  void send(std::string_view bytes, Location where) override {
    check_on_port(serial_failure(port_.send(bytes)), port_, kSerialPort, number_, where);
  }

  platform::SerialPort& port_;
  int number_;
};

}  // namespace

std::string port_hint(std::string_view port, const platform::PortDevice& device) {
  if (device.device.empty()) return {};
  std::string hint = std::string(port) + " is " + device.device;
  hint += device.from_variable ? " (from " + device.variable + ")"
                               : " (nothing is set in " + device.variable + ")";
  if (!device.trouble.empty()) {
    hint += ": ";
    hint += device.trouble.words();
  }
  return hint;
}

std::unique_ptr<ReportDevice> keyboard_device() { return std::make_unique<KeyboardDevice>(); }

std::unique_ptr<ReportDevice> screen_device(Console& console) {
  return std::make_unique<ScreenDevice>(console);
}

std::unique_ptr<ReportDevice> null_device() { return std::make_unique<NullDevice>(); }

std::unique_ptr<ReportDevice> open_printer_device(platform::PrinterPort& port, int number,
                                                  int& columns, Location where) {
  check_port(port.open(), port, number, where);
  return std::make_unique<PrinterDevice>(port, number, columns);
}

std::unique_ptr<ReportDevice> open_serial_device(platform::SerialPort& port, int number,
                                                 const platform::SerialSettings& settings,
                                                 Location where) {
  check_on_port(serial_failure(port.open(settings)), port, kSerialPort, number, where);
  return std::make_unique<SerialDevice>(port, number);
}

std::unique_ptr<ReportDevice> create_file_device(platform::Files& files, std::string_view name,
                                                 Location where) {
  int handle = -1;
  check(files.create(name, handle), where);
  try {
    return std::make_unique<FileDevice>(files, handle);
  } catch (...) {
    files.close(handle);
    throw;
  }
}

}  // namespace bw
