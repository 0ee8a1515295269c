/*
 * Checks how host outcomes become the error numbers a run ends with, and how a failure gets its
 * program location. System codes, device errors and printer status bits each have their own
 * translation; a Status joins the first two, and check() throws a Failure carrying the resulting
 * number.
 */
#include "channels/failure.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bw {
namespace {

TEST(TranslationTables, SystemCodes) {
  // clang-format off
  const int expected[] = {51, 51, 53, 76, 67, 75, 51, 51, 7, 51,
                          51, 51, 51, 51, 51, 53, 75, 74, 53, 51};
  // clang-format on
  for (int code = 0; code < 20; ++code) {
    EXPECT_EQ(error_from_system_code(code), expected[code]) << "code " << code;
  }
  EXPECT_EQ(error_from_system_code(32), 51);  // sharing violation
  EXPECT_EQ(error_from_system_code(255), 51);
}

TEST(TranslationTables, DeviceErrorCodes) {
  const int expected[] = {70, 57, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};
  for (int code = 0; code < 16; ++code) {
    EXPECT_EQ(error_from_device_error(code), expected[code]) << "code " << code;
  }
  // 25 must give the number of code 9: the bit worth 16 changes nothing.
  EXPECT_EQ(error_from_device_error(16 + 9), 27);
}

TEST(TranslationTables, PrinterStatusBitsInOrderOfPrecedence) {
  // 0x20 outranks 0x08, which outranks 0x01: 0x29 gives 27 and 0x09 gives 57.
  struct Case {
    unsigned status;
    int number;
  };
  // clang-format off
  const Case cases[] = {
      {0x90, 0}, {0x00, 0}, {0x20, 27}, {0x28, 27}, {0x29, 27}, {0x08, 57}, {0x09, 57}, {0x01, 24},
      {0x10 | 0x80 | 0x01, 24}, {0x40 | 0x02 | 0x04, 0},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(error_from_printer_status(c.status), c.number) << c.status;
}

TEST(TranslationTables, RecordedDeviceErrorWinsOverTheSystemCode) {
  EXPECT_EQ(error_from_status(platform::Status::ok()), 0);
  EXPECT_EQ(error_from_status(platform::Status::system(3)), 76);
  // System code 5 alone would give 75; the device error 2 makes it 71.
  EXPECT_EQ(error_from_status({true, 5, 2}), 71);
  EXPECT_EQ(error_from_status({false, 0, 0}), 70) << "even when the service reported success";
  try {
    check({false, 0, 0}, BW_HERE);
    FAIL() << "a recorded device error must fail the check";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 70);
  }
}

int location_of_caller(Location where = BW_HERE) { return where.value(); }

TEST(ProgramLocations, AnOperationReportsTheLineThatCalledIt) {
  // Keep these two calls on adjacent lines: BW_HERE, as a default argument, takes the line of the
  // call, and the test expects a difference of 1.
  const int first = location_of_caller();
  const int second = location_of_caller();
  EXPECT_NE(first, second);
  EXPECT_EQ(second - first, 1);
}

TEST(ProgramLocations, EveryProgramFileHasItsOwnRange) {
  namespace fs = std::filesystem;
  const fs::path source = BWLOGSUM_SOURCE_DIR "/src";
  for (const char* dir : {"app", "summariser"}) {
    for (const auto& entry : fs::directory_iterator(source / dir)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string name = std::string(dir) + "/" + entry.path().filename().string();
      EXPECT_NE(Location::file_base(name), 0) << name << " needs a range in Location::file_base";
    }
  }
}

}  // namespace
}  // namespace bw
