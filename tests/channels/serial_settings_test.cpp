#include "channels/serial_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bw {
namespace {

TEST(SerialSettings, ThePartsGivenReplaceTheDefaults) {
  struct Case {
    std::string text;
    long baud;
    char parity;
    int data_bits;
    int stop_bits;
  };
  const Case cases[] = {
      {"", 9600, 'N', 8, 1},       {"2400", 2400, 'N', 8, 1},   {"1200,E,7,2", 1200, 'E', 7, 2},
      {",O", 9600, 'O', 8, 1},     {"300,,,2", 300, 'N', 8, 2}, {"9600,N,8,1", 9600, 'N', 8, 1},
      {",,,", 9600, 'N', 8, 1},    {"75,,5", 75, 'N', 5, 1},    {"19200,O,6,2", 19200, 'O', 6, 2},
      {"009600", 9600, 'N', 8, 1},  // six digits at most, leading zeros among them
  };
  for (const Case& c : cases) {
    const std::optional<platform::SerialSettings> settings = read_serial_settings(c.text);
    if (!settings) {
      ADD_FAILURE() << "\"" << c.text << "\" does not read";
      continue;
    }
    EXPECT_EQ(settings->baud, c.baud) << c.text;
    EXPECT_EQ(settings->parity, c.parity) << c.text;
    EXPECT_EQ(settings->data_bits, c.data_bits) << c.text;
    EXPECT_EQ(settings->stop_bits, c.stop_bits) << c.text;
  }
}

TEST(SerialSettings, TextsThatDoNotRead) {
  for (const std::string bad : {
           "9601", "FAST", "9600,X", "9600,N,9", "9600,N,8,3", "9600,N,8,1,", " 9600",
           "0009600",      // seven digits
           "38400",        // not among the speeds a name may ask for
           "9600,NE",      // the parity is one letter
           "9600,N,4",     // too few data bits
           "9600,N,8,-1",  // digits only
           "1200,e,7,2",   // the letters as given: the command line upper-cases them
       }) {
    EXPECT_FALSE(read_serial_settings(bad)) << bad;
  }
}

// What a text that does not read is told by: its first part that does not, and what that part
// should be.
TEST(SerialSettings, TheFaultNamesThePartThatDoesNotRead) {
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {"9601", "\"9601\" is no speed (such as 2400 or 9600)"},
      {" 9600", "\" 9600\" is no speed (such as 2400 or 9600)"},
      {"9600,NE", "\"NE\" is no parity (N, E or O)"},
      {"FAST,X", "\"FAST\" is no speed (such as 2400 or 9600)"},  // the first of two
      {",,4", "\"4\" is no number of data bits (5 to 8)"},
      {"9600,N,8,3", "\"3\" is no number of stop bits (1 or 2)"},
      {"9600,N,8,1,", "there are more than four parts"},
      {"9600,N,8,1", ""},  // it reads
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serial_settings_fault(c.text), c.fault) << c.text;
    EXPECT_EQ(read_serial_settings(c.text).has_value(), c.fault.empty()) << c.text;
  }
}

}  // namespace
}  // namespace bw
