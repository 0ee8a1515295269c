#include "base/failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>

#include "process.h"
#include "std_regex.h"

namespace bw {
namespace {

TEST(ErrorNumbers, OfEverySystemCode) {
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

TEST(ErrorNumbers, OfEveryDeviceError) {
  const int expected[] = {70, 57, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57, 51, 51, 51};
  for (int code = 0; code < 16; ++code) {
    EXPECT_EQ(error_from_device_error(code), expected[code]) << "code " << code;
  }
  EXPECT_EQ(error_from_device_error(16 + 9), 27);
}

TEST(ErrorNumbers, OfPrinterStatusBitsInOrderOfPrecedence) {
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

TEST(ErrorNumbers, ARecordedDeviceErrorWinsOverTheSystemCode) {
  EXPECT_EQ(error_from_status(Status::ok()), 0);
  EXPECT_EQ(error_from_status(Status::system(3)), 76);
  EXPECT_EQ(error_from_status({true, 5, 2}), 71);
  EXPECT_EQ(error_from_status({false, 0, 0}), 70) << "even when the service reported success";
  try {
    check({false, 0, 0}, BW_HERE);
    FAIL() << "a recorded device error must end the run";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, 70);
  }
}

int location_of_caller(Location where = BW_HERE) { return where.value(); }

// A failed host outcome ends the run with its number and the host's words; words that cannot
// have the memory they need are left out, and the failure keeps its number.
TEST(Hints, TheFailureCarriesTheHostsWordsOrNoneWithoutMemory) {
  const auto raised = [](const Status& status) {
    try {
      check(status, Location(42));
    } catch (const Failure& failure) {
      return failure;
    }
    return Failure{0, {}, {}};
  };
  const Status refused = Status::system(system_code::path_not_found);
  const Failure told = raised(refused.told(Hint::made([] { return std::string("NODIR: gone"); })));
  EXPECT_EQ(told.number, error::path_not_found);
  EXPECT_EQ(told.hint.words(), "NODIR: gone");
  const Failure without =
      raised(refused.told(Hint::made([]() -> std::string { throw std::bad_alloc(); })));
  EXPECT_EQ(without.number, error::path_not_found);
  EXPECT_TRUE(without.hint.empty());
  // A copy shares the words: it outlives the failure it was copied from.
  Hint kept;
  {
    const Failure copy = told;
    kept = copy.hint;
  }
  EXPECT_EQ(kept.words(), "NODIR: gone");
}

TEST(ProgramLocations, AnOperationReportsTheLineThatCalledIt) {
  const int first = location_of_caller();
  const int second = location_of_caller();
  EXPECT_NE(first, second);
  EXPECT_EQ(second - first, 1);
}

// A file declares its range where it stands; two files with one range would share numbers.
// Every file that raises a failure, or names the place of one, needs a range.
TEST(ProgramLocations, EveryProgramFileDeclaresARangeOfItsOwn) {
  namespace fs = std::filesystem;
  const fs::path source = BWLOGSUM_SOURCE_DIR "/src";
  const std::regex declaration(R"(\nBW_LOCATION_RANGE\((\d+)\);)");
  const std::regex raises(R"(\b(raise_failure|check|with_memory)\(|BW_HERE)");
  std::map<int, std::string> owner;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const std::string name = fs::relative(entry.path(), source).generic_string();
    // The base defines the failures and their places; it raises none of its own.
    if (entry.path().extension() != ".cpp" || name.starts_with("base/")) continue;
    const std::string text = testing::read_source_file("src/" + name);
    auto found = std::sregex_iterator(text.begin(), text.end(), declaration);
    if (found == std::sregex_iterator()) {
      EXPECT_FALSE(std::regex_search(text, raises)) << name << " declares no BW_LOCATION_RANGE";
      continue;
    }
    ++files;
    const int base = std::stoi((*found)[1]);
    EXPECT_EQ(std::next(found), std::sregex_iterator()) << name << " declares two ranges";
    EXPECT_EQ(base % 1000, 0) << name;
    // Every location must fit the 16-bit number the report shows.
    EXPECT_TRUE(base >= 1000 && base <= 31000) << name << ": " << base;
    const auto [at, fresh] = owner.emplace(base, name);
    EXPECT_TRUE(fresh) << name << " shares range " << base << " with " << at->second;
  }
  EXPECT_GT(files, 0) << "no program file in src/ declares a range";
}

// The range a file declares is what its locations are numbered from; a location given by its
// number, or of a file that declared none, is that number or its line alone.
BW_LOCATION_RANGE(30000);
int location_of_this_line(Location where = BW_HERE) { return where.value(); }

TEST(ProgramLocations, ALocationIsItsFilesRangePlusTheLine) {
  EXPECT_EQ(location_of_this_line(), 30000 + __LINE__);
  EXPECT_EQ(LocationRange::base_of("no/such/file.cpp"), 0);
  EXPECT_EQ(Location(1234).value(), 1234);
}

}  // namespace
}  // namespace bw
