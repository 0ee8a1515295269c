#include "channels/serial_settings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace bw {

namespace {

using platform::SerialSettings;

constexpr std::size_t kParts = 4;
using Parts = std::array<std::string_view, kParts>;

// The parts between the commas; the ones the text does not reach stay empty. Nothing for more
// than four.
std::optional<Parts> split_at_commas(std::string_view text) {
  Parts parts;
  for (std::string_view& part : parts) {
    const std::size_t comma = text.find(',');
    part = text.substr(0, comma);
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

// Decimal digits only, at most six of them.
std::optional<long> number_of(std::string_view part) {
  if (part.empty() || part.size() > 6) return std::nullopt;
  long value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool read_speed(std::string_view part, SerialSettings& settings) {
  constexpr long kSpeeds[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200};
  const std::optional<long> baud = number_of(part);
  if (!baud || std::find(std::begin(kSpeeds), std::end(kSpeeds), *baud) == std::end(kSpeeds)) {
    return false;
  }
  settings.baud = *baud;
  return true;
}

bool read_parity(std::string_view part, SerialSettings& settings) {
  if (part.size() != 1 || std::string_view("NEO").find(part[0]) == std::string_view::npos) {
    return false;
  }
  settings.parity = part[0];
  return true;
}

bool read_data_bits(std::string_view part, SerialSettings& settings) {
  const std::optional<long> bits = number_of(part);
  if (!bits || *bits < 5 || *bits > 8) return false;
  settings.data_bits = static_cast<int>(*bits);
  return true;
}

bool read_stop_bits(std::string_view part, SerialSettings& settings) {
  const std::optional<long> bits = number_of(part);
  if (!bits || (*bits != 1 && *bits != 2)) return false;
  settings.stop_bits = static_cast<int>(*bits);
  return true;
}

// Each part's reader, in the order the parts come, and what the part should be.
using ReadPart = bool (*)(std::string_view part, SerialSettings& settings);
constexpr std::array<ReadPart, kParts> kReadPart = {read_speed, read_parity, read_data_bits,
                                                    read_stop_bits};
constexpr std::array<std::string_view, kParts> kPartShouldBe = {
    " is no speed (such as 2400 or 9600)", " is no parity (N, E or O)",
    " is no number of data bits (5 to 8)", " is no number of stop bits (1 or 2)"};

// The first part of a text that does not read: its place among the parts, kParts for a fifth.
struct BadPart {
  std::size_t index;
  std::string_view text;
};

// Reads the parts into `settings` up to the first that does not read, and returns that one.
std::optional<BadPart> read_parts(std::string_view text, SerialSettings& settings) {
  const std::optional<Parts> parts = split_at_commas(text);
  if (!parts) return BadPart{kParts, {}};
  for (std::size_t i = 0; i < kParts; ++i) {
    const std::string_view part = (*parts)[i];
    if (!part.empty() && !kReadPart[i](part, settings)) return BadPart{i, part};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SerialSettings> read_serial_settings(std::string_view text) {
  SerialSettings settings;
  if (read_parts(text, settings)) return std::nullopt;
  return settings;
}

std::string serial_settings_fault(std::string_view text) {
  SerialSettings settings;
  const std::optional<BadPart> bad = read_parts(text, settings);
  if (!bad) return {};
  if (bad->index == kParts) return "there are more than four parts";
  return "\"" + std::string(bad->text) + "\"" + std::string(kPartShouldBe[bad->index]);
}

}  // namespace bw
