#include "channels/report_channel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/host_text.h"
#include "base/text.h"
#include "channels/channel_name.h"
#include "channels/report_devices.h"
#include "channels/serial_settings.h"

namespace bw {

BW_LOCATION_RANGE(9000);

namespace {

constexpr int kLastColumn = 256;
constexpr int kBlanksPerText = 16;
constexpr int kZoneWidth = 14;
// The blanks of an advance, cut from one constant text rather than built each time.
constexpr std::string_view kBlanks = "                ";
static_assert(kBlanks.size() == kBlanksPerText && kZoneWidth <= kBlanksPerText);

// The port that "LPT1:" or "COM2:" names, for a prefix such as "LPT" and its ports 1 to `ports`;
// 0 for any other name.
int port_number(std::string_view kind, std::string_view prefix, int ports) {
  if (kind.size() != 5 || !kind.starts_with(prefix) || kind[4] != ':') return 0;
  const int port = kind[3] - '0';
  return port >= 1 && port <= ports ? port : 0;
}

enum class DeviceKind { file, keyboard, screen, null, printer, serial };

struct NamedDevice {
  DeviceKind kind;
  int port = 0;  // 1 to 3 for a printer, 1 or 2 for a serial port
};

// Devices are known by the first five characters of the name; every other name is a file's.
NamedDevice device_named(std::string_view name) {
  const std::string_view kind = name.substr(0, 5);
  if (kind == "KYBD:") return {DeviceKind::keyboard};
  if (kind == "SCRN:") return {DeviceKind::screen};
  if (kind == "NULL:") return {DeviceKind::null};
  if (const int port = port_number(kind, "LPT", 3); port != 0) return {DeviceKind::printer, port};
  if (const int port = port_number(kind, "COM", 2); port != 0) return {DeviceKind::serial, port};
  return {DeviceKind::file};
}

}  // namespace

std::string_view report_file_name(std::string_view device_name) {
  const std::string_view name = channel_name(device_name);
  return device_named(name).kind == DeviceKind::file ? name : std::string_view();
}

bool names_screen(std::string_view device_name) {
  return device_named(channel_name(device_name)).kind == DeviceKind::screen;
}

ReportChannel::ReportChannel(const ReportOutlets& outlets, Console& console)
    : outlets_(outlets), console_(console) {}

ReportChannel::~ReportChannel() { close_quietly(); }

bool ReportChannel::is_open() const { return device_ != nullptr; }

void ReportChannel::open_output(std::string_view device_name, const Hint& no_name, Location where) {
  if (is_open()) raise_failure(error::file_already_open, where);
  const std::string_view name = channel_name(device_name);
  if (name.empty()) raise_failure(error::bad_file_name, where, no_name);
  device_ = with_memory(where, [&] { return open_device(name, where); });
}

std::unique_ptr<ReportDevice> ReportChannel::open_device(std::string_view name, Location where) {
  const NamedDevice named = device_named(name);
  const auto index = static_cast<std::size_t>(named.port - 1);
  switch (named.kind) {
    case DeviceKind::file: return create_file_device(outlets_.files, name, where);
    case DeviceKind::keyboard: return keyboard_device();
    case DeviceKind::screen: return screen_device(console_);
    case DeviceKind::null: return null_device();
    case DeviceKind::printer:
      return open_printer_device(outlets_.printers[index], named.port, printer_columns_[index],
                                 where);
    case DeviceKind::serial: break;
  }
  const std::string_view text = name.substr(5);
  const std::optional<platform::SerialSettings> settings = read_serial_settings(text);
  if (!settings) {
    raise_failure(error::bad_file_name, where, Hint::made([&] {
                    return "the settings after " + std::string(name.substr(0, 5)) +
                           " do not read: " + cp437_to_utf8(serial_settings_fault(text));
                  }));
  }
  return open_serial_device(outlets_.serials[index], named.port, *settings, where);
}

ReportDevice& ReportChannel::device(Location where) const {
  if (!device_) raise_failure(error::bad_file_number, where);
  return *device_;
}

void ReportChannel::write_text(std::string_view text, Location where) {
  device(where).write(text, where);
}

void ReportChannel::line_end(Location where) { device(where).line_end(where); }

void ReportChannel::write_number(int value, Location where) {
  char room[kPrintedNumberRoom];
  device(where).write(printed_number(room, value), where);
}

void ReportChannel::advance_to_column(int column, Location where) {
  ReportDevice& out = device(where);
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
  ReportDevice& out = device(where);
  const int count = kZoneWidth - (out.position() - 1) % kZoneWidth;
  out.write(kBlanks.substr(0, static_cast<std::size_t>(count)), where);
}

int ReportChannel::write_position() const { return device_ ? device_->position() : 1; }

bool ReportChannel::drops_output() const { return device_ && device_->drops_output(); }

void ReportChannel::close(Location where) {
  if (!device_) return;
  // The channel is closed whatever the outcome: the end of the program must not close it again.
  std::unique_ptr<ReportDevice> device = std::move(device_);
  device->close(where);
}

void ReportChannel::close_quietly() {
  if (!device_) return;
  std::unique_ptr<ReportDevice> device = std::move(device_);
  device->close_quietly();
}

}  // namespace bw
