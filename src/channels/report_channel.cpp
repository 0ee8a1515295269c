#include "channels/report_channel.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "channels/channel_name.h"
#include "platform/serial.h"

namespace bw {

BW_LOCATION_RANGE(9000);

namespace {

constexpr int kLineWidth = 80;
constexpr int kLastColumn = 256;
constexpr int kBlanksPerText = 16;
constexpr int kZoneWidth = 14;
// The blanks of an advance, cut from one constant text rather than built each time.
constexpr std::string_view kBlanks = "                ";
static_assert(kBlanks.size() == kBlanksPerText && kZoneWidth <= kBlanksPerText);
constexpr std::string_view kCrLf = "\r\n";

}  // namespace

// One kind of device behind the channel: how a text and a line end reach it, and where the
// next character will stand.
class ReportChannel::Device {
 public:
  virtual ~Device() = default;
  virtual void write(std::string_view text, Location where) = 0;
  virtual void line_end(Location where) = 0;
  virtual int position() const = 0;
  virtual bool drops_output() const { return false; }
  // Called before an advance, which may have nothing to write: a device that takes no output
  // refuses it all the same.
  virtual void check_output(Location) {}
  virtual void close(Location) {}
  virtual void close_quietly() {}
};

namespace {

using Device = ReportChannel::Device;

class KeyboardDevice final : public Device {
 public:
  void write(std::string_view, Location where) override { check_output(where); }
  void line_end(Location where) override { check_output(where); }
  int position() const override { return 1; }
  void check_output(Location where) override { raise_failure(error::bad_file_mode, where); }
};

class ScreenDevice final : public Device {
 public:
  explicit ScreenDevice(Console& console) : console_(console) {}
  void write(std::string_view text, Location) override { console_.write_glyphs(text); }
  void line_end(Location) override { console_.line_end(); }
  int position() const override { return console_.write_column(); }

 private:
  Console& console_;
};

class NullDevice final : public Device {
 public:
  void write(std::string_view, Location) override {}
  void line_end(Location) override {}
  int position() const override { return 1; }
  bool drops_output() const override { return true; }
};

// The printer's byte rule: every byte handed to `put` in the order the port gets it, each
// counting one column, a printer line end once the count reaches 80. `put` returns false for a
// byte the port refuses; the count then stays as the rule leaves it before that byte.
class PrinterRule {
 public:
  explicit PrinterRule(int& columns) : columns_(columns) {}

  template <typename Put>
  bool text(std::string_view text, Put&& put) {
    const int length = static_cast<int>(text.size());
    // The fit rule: a text of one line that does not fit on the rest of this one starts anew.
    if (length >= 1 && length <= kLineWidth && columns_ + length > kLineWidth && !line_end(put)) {
      return false;
    }
    for (char byte : text) {
      if (!put(byte)) return false;
      if (++columns_ == kLineWidth && !line_end(put)) return false;
    }
    return true;
  }

  template <typename Put>
  bool line_end(Put&& put) {
    if (!put('\r') || !put('\n')) return false;
    columns_ = 0;
    return true;
  }

 private:
  int& columns_;
};

// A text reaches the port in one write, laid out by the byte rule. What the port does not take
// is still judged byte by byte: the bytes it took are printed, the column count stands as the
// rule leaves it there, and the next byte is the one refused.
class PrinterDevice final : public Device {
 public:
  PrinterDevice(platform::PrinterPort& port, int& columns) : port_(port), columns_(columns) {}

  void write(std::string_view text, Location where) override {
    print([text](PrinterRule& rule, auto&& put) { return rule.text(text, put); }, where);
  }

  void line_end(Location where) override {
    print([](PrinterRule& rule, auto&& put) { return rule.line_end(put); }, where);
  }

  int position() const override { return columns_ + 1; }
  void close(Location where) override { check(port_.close(), where); }
  void close_quietly() override { port_.abandon(); }

 private:
  template <typename Lay>
  void print(const Lay& lay, Location where) {
    int columns = columns_;
    PrinterRule ahead(columns);
    bytes_.clear();
    with_memory(where, [&] {
      lay(ahead, [this](char byte) {
        bytes_.push_back(byte);
        return true;
      });
    });
    if (bytes_.empty()) return;
    const platform::PortWrite sent = port_.write(bytes_);
    if (sent.taken >= bytes_.size()) {
      columns_ = columns;
      return;
    }
    std::size_t left = sent.taken;
    PrinterRule printed(columns_);
    lay(printed, [&left](char) {
      if (left == 0) return false;
      --left;
      return true;
    });
    const int failure = error_from_printer_status(sent.status);
    // A port that stops short has refused the byte; one that gives no reason kept it waiting.
    raise_failure(failure != 0 ? failure : error::device_time_out, where);
  }

  platform::PrinterPort& port_;
  int& columns_;       // the port's own count, shared with every channel on it
  std::string bytes_;  // the write being laid out, kept for the next
};

// Devices without a line width (files, serial ports) count their own columns.
class UnboundedDevice : public Device {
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

// A part of the settings: empty keeps the default; otherwise decimal digits only.
std::optional<long> settings_number(std::string_view part) {
  if (part.empty() || part.size() > 6) return std::nullopt;
  long value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "9600,N,8,1" after the device name, every part optional: "", "2400", ",E,7", "1200,,,2".
std::optional<platform::SerialSettings> serial_settings(std::string_view text) {
  platform::SerialSettings settings;
  std::string_view parts[4];
  int count = 0;
  while (true) {
    if (count == 4) return std::nullopt;
    const std::size_t comma = text.find(',');
    parts[count++] = text.substr(0, comma);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  constexpr long speeds[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};
  if (!parts[0].empty()) {
    const auto baud = settings_number(parts[0]);
    if (!baud || std::find(std::begin(speeds), std::end(speeds), *baud) == std::end(speeds)) {
      return std::nullopt;
    }
    settings.baud = *baud;
  }
  if (!parts[1].empty()) {
    if (parts[1].size() != 1 ||
        std::string_view("NEO").find(parts[1][0]) == std::string_view::npos) {
      return std::nullopt;
    }
    settings.parity = parts[1][0];
  }
  if (!parts[2].empty()) {
    const auto bits = settings_number(parts[2]);
    if (!bits || *bits < 5 || *bits > 8) return std::nullopt;
    settings.data_bits = static_cast<int>(*bits);
  }
  if (!parts[3].empty()) {
    const auto bits = settings_number(parts[3]);
    if (!bits || (*bits != 1 && *bits != 2)) return std::nullopt;
    settings.stop_bits = static_cast<int>(*bits);
  }
  return settings;
}

}  // namespace

ReportChannel::ReportChannel(platform::Host& host, Console& console)
    : host_(host), console_(console) {}

ReportChannel::~ReportChannel() { close_quietly(); }

bool ReportChannel::is_open() const { return device_ != nullptr; }

void ReportChannel::open_output(std::string_view device_name, Location where) {
  if (is_open()) raise_failure(error::file_already_open, where);
  const std::string name = with_memory(where, [&] { return channel_name(device_name); });
  if (name.empty()) raise_failure(error::bad_file_name, where);

  const std::string_view kind = std::string_view(name).substr(0, 5);
  printer_port_ = 0;
  std::unique_ptr<Device> device;
  with_memory(where, [&] {
    if (kind == "KYBD:") {
      device = std::make_unique<KeyboardDevice>();
    } else if (kind == "SCRN:") {
      device = std::make_unique<ScreenDevice>(console_);
    } else if (kind == "NULL:") {
      device = std::make_unique<NullDevice>();
    } else if (kind == "LPT1:" || kind == "LPT2:" || kind == "LPT3:") {
      const int port = kind[3] - '0';
      printer_port_ = port;
      check(host_.printer(port).open(), where);
      device = std::make_unique<PrinterDevice>(host_.printer(port), printer_columns_[port - 1]);
    } else if (kind == "COM1:" || kind == "COM2:") {
      const auto settings = serial_settings(std::string_view(name).substr(5));
      if (!settings) raise_failure(error::bad_file_name, where);
      platform::SerialPort& port = host_.serial(kind[3] - '0');
      check_serial(port.open(*settings), where);
      device = std::make_unique<SerialDevice>(port);
    } else {
      int handle = -1;
      check(host_.files().create(name, handle), where);
      try {
        device = std::make_unique<FileDevice>(host_.files(), handle);
      } catch (...) {
        host_.files().close(handle);
        throw;
      }
    }
  });
  device_ = std::move(device);
}

ReportChannel::Device& ReportChannel::device(Location where) const {
  if (!device_) raise_failure(error::bad_file_number, where);
  return *device_;
}

void ReportChannel::write_text(std::string_view text, Location where) {
  device(where).write(text, where);
}

void ReportChannel::line_end(Location where) { device(where).line_end(where); }

void ReportChannel::write_number(int value, Location where) {
  const std::string text = with_memory(where, [&] { return printed_number(value); });
  device(where).write(text, where);
}

void ReportChannel::advance_to_column(int column, Location where) {
  Device& out = device(where);
  out.check_output(where);
  if (column < 1 || column > kLastColumn) column = 1;
  if (out.position() > column) out.line_end(where);
  // The count is taken once: on a device whose position cannot reach the column (the null
  // device, a column past the printer's or the screen's width) the advance still ends.
  int missing = column - out.position();
  while (missing > 0) {
    const int count = std::min(missing, kBlanksPerText);
    out.write(kBlanks.substr(0, static_cast<std::size_t>(count)), where);
    missing -= count;
  }
}

void ReportChannel::advance_to_zone(Location where) {
  Device& out = device(where);
  const int count = kZoneWidth - (out.position() - 1) % kZoneWidth;
  out.write(kBlanks.substr(0, static_cast<std::size_t>(count)), where);
}

int ReportChannel::write_position() const { return device_ ? device_->position() : 1; }

bool ReportChannel::drops_output() const { return device_ && device_->drops_output(); }

void ReportChannel::close(Location where) {
  if (!device_) return;
  // The channel is closed whatever the outcome: the end of the program must not close it again.
  std::unique_ptr<Device> device = std::move(device_);
  device->close(where);
}

void ReportChannel::close_quietly() {
  if (!device_) return;
  std::unique_ptr<Device> device = std::move(device_);
  device->close_quietly();
}

}  // namespace bw
