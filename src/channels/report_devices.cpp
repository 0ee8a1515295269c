#include "channels/report_devices.h"

#include <string>

#include "channels/printer_layout.h"

namespace bw {

BW_LOCATION_RANGE(19000);

namespace {

constexpr std::string_view kCrLf = "\r\n";

// A port taken up or let go: the host's refusal first, then a port that does not answer.
void check_port(const platform::PortOutcome& outcome, Location where) {
  check(outcome.host, where);
  if (const int failure = error_from_printer_status(outcome.status)) raise_failure(failure, where);
}

class KeyboardDevice final : public ReportDevice {
 public:
  void write(std::string_view, Location where) override { check_output(where); }
  void line_end(Location where) override { check_output(where); }
  int position() const override { return 1; }
  void check_output(Location where) override { raise_failure(error::bad_file_mode, where); }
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
  PrinterDevice(platform::PrinterPort& port, int& columns) : port_(port), columns_(columns) {}

  void write(std::string_view text, Location where) override {
    print(PrinterWrite::text(text), where);
  }
  void line_end(Location where) override { print(PrinterWrite::line_end(), where); }
  int position() const override { return columns_ + 1; }
  void close(Location where) override { check_port(port_.close(), where); }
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
    raise_failure(failure != 0 ? failure : error::device_time_out, where);
  }

  platform::PrinterPort& port_;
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
    std::size_t written = 0;
    check(files_.write(handle_, bytes.data(), bytes.size(), written), where);
    if (written < bytes.size()) raise_failure(error::disk_full, where);
  }

  platform::Files& files_;
  int handle_;
};

void check_serial(platform::SerialPort::Result result, Location where) {
  switch (result) {
    case platform::SerialPort::Result::ok: return;
    case platform::SerialPort::Result::not_fitted: raise_failure(error::device_unavailable, where);
    case platform::SerialPort::Result::time_out: raise_failure(error::device_time_out, where);
    case platform::SerialPort::Result::refused: raise_failure(error::path_file_access_error, where);
  }
}

class SerialDevice final : public UnboundedDevice {
 public:
  explicit SerialDevice(platform::SerialPort& port) : port_(port) {}
  void close(Location where) override { check(port_.close(), where); }
  void close_quietly() override { port_.close(); }

 private:
  void send(std::string_view bytes, Location where) override {
    check_serial(port_.send(bytes), where);
  }

  platform::SerialPort& port_;
};

}  // namespace

std::unique_ptr<ReportDevice> keyboard_device() { return std::make_unique<KeyboardDevice>(); }

std::unique_ptr<ReportDevice> screen_device(Console& console) {
  return std::make_unique<ScreenDevice>(console);
}

std::unique_ptr<ReportDevice> null_device() { return std::make_unique<NullDevice>(); }

std::unique_ptr<ReportDevice> open_printer_device(platform::PrinterPort& port, int& columns,
                                                  Location where) {
  check_port(port.open(), where);
  return std::make_unique<PrinterDevice>(port, columns);
}

std::unique_ptr<ReportDevice> open_serial_device(platform::SerialPort& port,
                                                 const platform::SerialSettings& settings,
                                                 Location where) {
  check_serial(port.open(settings), where);
  return std::make_unique<SerialDevice>(port);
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
