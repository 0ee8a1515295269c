#pragma once
// Program locations: the number the fatal error report shows for the place of a failing
// operation. Every program file declares the thousand its locations lie in, where it stands:
//
//   BW_LOCATION_RANGE(4000);
//
// and a location is that number plus the line. Files that declare none (tests, tools) number
// their locations by the line alone.

namespace bw {

// A place in the program that performs an operation that can fail. Operations take it as a
// defaulted last argument, `Location where = BW_HERE`, so it names the caller's line: the step
// that asked. (A default argument that is itself a call with defaults would name the header.)
struct Location {
  const char* file = nullptr;  // null for a location given by its number
  int line = 0;

  constexpr Location() = default;
  constexpr Location(int number) : line(number) {}  // NOLINT: a number is a location
  constexpr Location(const char* file_name, int line_number) : file(file_name), line(line_number) {}

  // Worked out only when it is reported, so that passing a location along costs nothing.
  int value() const;
};

// The place where it is written.
#define BW_HERE ::bw::Location(__builtin_FILE(), __builtin_LINE())

// A program file's range, kept from the start of the program on. The file is told by its name
// as the compiler gives it, which is also what BW_HERE records there.
class LocationRange {
 public:
  LocationRange(const char* file, int base);
  // The range of the file, 0 for a file that declared none.
  static int base_of(const char* file);
};

#define BW_LOCATION_RANGE(base) \
  const ::bw::LocationRange bw_location_range_of_this_file { __FILE__, base }

}  // namespace bw
