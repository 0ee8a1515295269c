#include "channels/log_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "failure_number.h"
#include "fake_host.h"
#include "reference_log_reader.h"
#include "texts.h"

namespace bw {
namespace {

using testing::failure_of;
using testing::FakeFiles;
using testing::FaultPlan;
using testing::same_bytes;

constexpr char kCtrlZ = '\x1A';

std::string shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r')
      out += "<CR>";
    else if (c == '\n')
      out += "<LF>";
    else
      out += c;
  }
  return out;
}

// at_end() before every read, then the read: "-" or "E" for at_end(), the line in brackets,
// and "none" when the read gives no more data.
std::string trace(LogReader& reader) {
  std::string out;
  for (;;) {
    out += reader.at_end() ? "E " : "- ";
    std::string_view line;
    if (!reader.read_line(line)) return out + "none";
    out += '[';
    out += shown(line);
    out += "] ";
  }
}

std::string lines_only(LogReader& reader) {
  std::string out;
  std::string_view line;
  while (reader.read_line(line)) {
    out += '[';
    out += shown(line);
    out += "] ";
  }
  return out;
}

struct Channel {
  FaultPlan plan;
  FakeFiles files{plan};
  LogReader reader{files};

  explicit Channel(std::string contents) {
    files.files["BW.LOG"] = std::move(contents);
    reader.open("BW.LOG");
  }
};

// The same bytes on standard input, a pipe that cannot tell its size.
struct PipeChannel {
  FaultPlan plan;
  FakeFiles files{plan};
  LogReader reader{files};

  explicit PipeChannel(std::string contents) {
    files.given["-"] = std::move(contents);
    files.without_size.insert("-");
    reader.open_given("-");
  }
};

std::string x(std::size_t count) { return std::string(count, 'x'); }

struct LineCase {
  const char* what;
  std::string contents;
  std::string expected;
};

TEST(LogReader, LineAndEndRules) {
  const LineCase cases[] = {
      {"empty file", "", "E none"},
      {"Ctrl-Z first",
       "\x1A"
       "abc\r\n",
       "E none"},
      {"CR LF lines", "abc\r\ndef\r\n", "- [abc] - [def] E none"},
      {"all LFs after a CR passed over", "abc\r\n\n\ndef\r\n", "- [abc] - [def] E none"},
      {"CR CR is an empty line, last line without CR", "abc\r\r\ndef",
       "- [abc] - [] - [def] E none"},
      {"LF inside a line", "abc\ndef\r\n", "- [abc<LF>def] E none"},
      {"LF CR stays in the line", "abc\n\rdef\r\n", "- [abc<LF><CR>def] E none"},
      {"LF CR CR ends after the stored CR", "a\n\r\rb\r", "- [a<LF><CR>] - [b] E none"},
      {"CR first ends an empty line", "\r\nabc\r\n", "- [] - [abc] E none"},
      {"Ctrl-Z ends the data", "abc\r\n\x1Axyz\r\n", "- [abc] E none"},
      {"Ctrl-Z inside a line", "abc\x1Axyz\r\n", "- [abc] E none"},
      {"a CR as the last byte", "abc\r", "- [abc] E none"},
      {"128 bytes ending CR LF", x(126) + "\r\n", "- [" + x(126) + "] E none"},
      {"256 bytes ending CR LF", x(100) + "\r\n" + x(152) + "\r\n",
       "- [" + x(100) + "] - [" + x(152) + "] E none"},
      {"254 bytes returned whole", x(254) + "\r\nab\r\n", "- [" + x(254) + "] - [ab] E none"},
      {"255 bytes cut before the CR", x(255) + "\r\nab\r\n",
       "- [" + x(255) + "] - [] - [ab] E none"},
      {"the rest of a long line is a line of its own", x(300) + "\r\n",
       "- [" + x(255) + "] - [" + x(45) + "] E none"},
      // A cut that leaves the position at a multiple of 128: at_end() compares the bytes
      // taken with the size at the open instead of looking at the next byte.
      {"cut at a 128-byte boundary, file ends there", "\r" + x(255),
       "- [] - [" + x(255) + "] E none"},
      {"cut at a 128-byte boundary, more follows", "\r" + x(255) + "yz",
       "- [] - [" + x(255) + "] - [yz] E none"},
      {"cut at a 128-byte boundary, Ctrl-Z follows", "\r" + x(255) + kCtrlZ + "yz",
       "- [] - [" + x(255) + "] - none"},
      {"cut away from a 128-byte boundary, Ctrl-Z follows", "\r\r" + x(255) + kCtrlZ,
       "- [] - [] - [" + x(255) + "] E none"},
  };
  for (const LineCase& c : cases) {
    Channel channel(c.contents);
    EXPECT_EQ(trace(channel.reader), c.expected) << c.what;
  }
}

// Whether a log held data but no line that a CR ended, as a log of LF line ends does; read to
// its end first.
TEST(LogReader, TellsDataWithoutACrLineEnd) {
  std::string lf_lines, cr_lf_lines;
  for (int i = 0; i < 2000; ++i) {  // past the reader's first 64 KiB block
    lf_lines += "> Jun 14 10:00:00 Nd1  Caller " + std::to_string(i) + " on-line at 2400 baud\n";
  }
  const struct {
    const char* what;
    std::string contents;
    bool no_cr_line_end;
  } cases[] = {
      {"empty file", "", false},
      {"nothing before the Ctrl-Z", kCtrlZ + lf_lines, false},
      {"LF line ends", "abc\ndef\n", true},
      {"LF line ends past the first block", lf_lines, true},
      {"a CR LF line end", "abc\r\n", false},
      {"only the last line ended by a CR", "abc\ndef\r", false},
      {"a CR LF line end past the first block", lf_lines + "abc\r\n", false},
      {"an empty line ended by a CR", "\r", false},
      {"a CR after an LF stays in its line", "abc\n\rdef\n", true},
      {"a CR LF line end after the Ctrl-Z is never read", lf_lines + kCtrlZ + "abc\r\n", true},
      {"one line without an end", "abc", true},
  };
  for (const auto& c : cases) {
    Channel channel(c.contents);
    trace(channel.reader);
    EXPECT_EQ(channel.reader.read_no_cr_line_end(), c.no_cr_line_end) << c.what;
    // Each open starts afresh.
    channel.reader.close();
    channel.files.files["BW.LOG"] = "abc\r\n";
    channel.reader.open("BW.LOG");
    trace(channel.reader);
    EXPECT_FALSE(channel.reader.read_no_cr_line_end()) << c.what << ", opened again";
  }
}

// The reference reader, which takes the file byte by byte through a 128-byte buffer, as the
// oracle for the reader. With `no_cr_line_end`, ends with whether the lines held data but no
// line that a CR ended.
std::string reference_trace(const std::string& file, bool with_end_tests,
                            bool no_cr_line_end = false) {
  testing::ReferenceLogReader reference(file);
  std::string out;
  for (;;) {
    if (with_end_tests) out += reference.at_end() ? "E " : "- ";
    const std::optional<std::string> line = reference.read_line();
    if (!line) {
      if (with_end_tests) out += "none";
      if (no_cr_line_end) out += reference.read_no_cr_line_end() ? " no CR" : " CR";
      return out;
    }
    out += '[';
    out += shown(*line);
    out += "] ";
  }
}

// Files of a few hundred kilobytes with long lines, line ends of every kind and the odd
// Ctrl-Z, so that lines, cuts and line ends fall across the reader's own block boundaries. One
// in four has the line ends of a copy that dropped the CRs.
std::string generated_log(std::mt19937& random) {
  static const std::string kLetters = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
  static const char* const ends[] = {"\r", "\r\n", "\r\n\n\n", "\n", "\n\r", "\r\r", "\r\n\r\n"};
  static const char* const lf_ends[] = {"\n", "\n\n"};
  const bool lf_alone = random() % 4 == 0;
  const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 300'000)(random);
  std::string file;
  while (file.size() < size) {
    std::size_t run = 0;
    switch (random() % 4) {
      case 0: run = random() % 10; break;
      case 1: run = 40 + random() % 60; break;
      case 2: run = 250 + random() % 10; break;
      case 3: run = 256 + random() % 600; break;
    }
    file.append(kLetters, random() % 26, std::min<std::size_t>(run, 26));
    if (run > 26) file.append(run - 26, 'q');
    file += lf_alone ? lf_ends[random() % std::size(lf_ends)] : ends[random() % std::size(ends)];
  }
  if (random() % 2 == 0 && !file.empty()) file.pop_back();
  if (random() % 4 == 0 && !file.empty()) file[random() % file.size()] = kCtrlZ;
  return file;
}

TEST(LogReader, LargeBlocksGiveTheReferenceReadersLinesAndEndTests) {
  std::mt19937 random(1991);
  for (int i = 0; i < 60; ++i) {
    const std::string file = generated_log(random);
    {
      Channel channel(file);
      EXPECT_PRED_FORMAT2(same_bytes, trace(channel.reader), reference_trace(file, true))
          << "file " << i;
    }
    {
      Channel channel(file);
      const std::string lines = lines_only(channel.reader);
      EXPECT_PRED_FORMAT2(same_bytes,
                          lines + (channel.reader.read_no_cr_line_end() ? " no CR" : " CR"),
                          reference_trace(file, false, true))
          << "file " << i;
    }
  }
}

// A log through a pipe has no size to hold a cut on a 128-byte boundary against: its end is where
// its data ends, a Ctrl-Z included. The lines are those of the same bytes in a file, and so is
// every end test but that one.
TEST(LogReader, APipeEndsWhereItsDataEnds) {
  const struct {
    const char* what;
    std::string contents;
    std::string expected;
    bool empty;
  } cases[] = {
      {"nothing", "", "E none", true},
      {"Ctrl-Z first", "\x1A", "E none", false},
      {"CR LF lines", "abc\r\ndef\r\n", "- [abc] - [def] E none", false},
      {"cut at a 128-byte boundary, data ends there", "\r" + x(255),
       "- [] - [" + x(255) + "] E none", false},
      {"cut at a 128-byte boundary, more follows", "\r" + x(255) + "yz",
       "- [] - [" + x(255) + "] - [yz] E none", false},
      {"cut at a 128-byte boundary, Ctrl-Z follows", "\r" + x(255) + kCtrlZ + "yz",
       "- [] - [" + x(255) + "] E none", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PipeChannel pipe(c.contents);
    EXPECT_EQ(trace(pipe.reader), c.expected);
    EXPECT_EQ(pipe.reader.was_empty(), c.empty);
    Channel file(c.contents);
    trace(file.reader);
    EXPECT_EQ(file.reader.was_empty(), c.empty);
  }
  std::mt19937 random(1406);
  for (int i = 0; i < 20; ++i) {
    const std::string file = generated_log(random);
    PipeChannel pipe(file);
    EXPECT_PRED_FORMAT2(same_bytes, lines_only(pipe.reader), reference_trace(file, false))
        << "file " << i;
  }
}

// Bytes of every value but Ctrl-Z with CRs among them at every place of the reader's 8-byte
// steps: only a CR byte ends a line, whatever bytes stand beside it.
TEST(LogReader, OnlyACrByteEndsALineWhateverStandsBesideIt) {
  std::mt19937 random(437);
  for (int i = 0; i < 20; ++i) {
    std::string file;
    while (file.size() < 20'000) {
      const char byte = static_cast<char>(random() % 256);
      if (byte == kCtrlZ) continue;
      file += byte;
      if (random() % 8 == 0) file += '\r';
    }
    Channel channel(file);
    EXPECT_PRED_FORMAT2(same_bytes, trace(channel.reader), reference_trace(file, true))
        << "file " << i;
  }
}

// A line end at the last bytes of the reader's 64 KiB block, at the first ones of the next, and
// split between the two: each kind of end, the line still comes out as the reference reader
// gives it.
TEST(LogReader, LineEndsAtTheEdgeOfALargeBlock) {
  constexpr std::size_t kBlock = 64 * 1024;
  const std::string filler = x(98) + "\r\n";  // 100 bytes
  for (const char* end : {"\r", "\r\n", "\r\n\n\n", "\n\r", "\r\r", "\n\r\n"}) {
    for (std::size_t back = 0; back <= 4; ++back) {
      std::string file;
      while (file.size() + filler.size() < kBlock - 100) file += filler;
      // The last line before the edge is sized so that its end begins `back` bytes before it.
      file += x(kBlock - back - file.size()) + end + "abc\r\n" + x(40);
      {
        Channel channel(file);
        EXPECT_PRED_FORMAT2(same_bytes, trace(channel.reader), reference_trace(file, true))
            << shown(end) << " " << back;
      }
      Channel channel(file);
      EXPECT_PRED_FORMAT2(same_bytes, lines_only(channel.reader), reference_trace(file, false))
          << shown(end) << " " << back;
    }
  }
}

TEST(LogReader, ChannelFailures) {
  FaultPlan plan;
  FakeFiles files(plan);
  LogReader reader(files);
  std::string_view line;
  EXPECT_EQ(failure_of([&] { reader.open("BW.LOG"); }).number, error::file_not_found);
  EXPECT_EQ(failure_of([&] { reader.at_end(); }).number, error::bad_file_number);
  EXPECT_EQ(failure_of([&] { reader.read_line(line); }).number, error::bad_file_number);
  EXPECT_EQ(failure_of([&] { reader.open(""); }).number, error::bad_file_name);
  reader.close();  // not open: nothing happens

  files.files["BW.LOG"] = "abc\r\n";
  // The name reaches the files as given (the host's own look-up may match any letter case).
  EXPECT_EQ(failure_of([&] { reader.open("bw.log"); }).number, error::file_not_found);
  EXPECT_FALSE(reader.is_open());
  reader.open("BW.LOG");
  EXPECT_EQ(failure_of([&] { reader.open("BW.LOG"); }).number, error::file_already_open);
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "abc");
  reader.close();
  EXPECT_FALSE(reader.is_open());
  // A longer name is cut at 255 characters.
  files.files[std::string(255, 'L')] = "long\r\n";
  reader.open(std::string(300, 'L'));
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "long");
  reader.close();
  EXPECT_EQ(files.open_handles(), 0);
}

TEST(LogReader, FailuresOfTheFileSystemEndTheRun) {
  // The first block is read at the open: a failing disk shows there.
  {
    Channel channel("");
    channel.reader.close();
    channel.plan.fail_at = channel.plan.operations + 3;  // open, size, first read
    channel.plan.fail_with = Status::device(device_code::read_fault);
    EXPECT_EQ(failure_of([&] { channel.reader.open("BW.LOG"); }).number, error::disk_media_error);
    channel.reader.close_quietly();
    EXPECT_EQ(channel.files.open_handles(), 0);
  }
  // A failing close raises; at the program's end it is ignored.
  {
    Channel channel("abc\r\n");
    channel.plan.fail_at = channel.plan.operations + 1;
    EXPECT_EQ(failure_of([&] { channel.reader.close(); }).number, error::path_file_access_error);
  }
  {
    Channel channel("abc\r\n");
    channel.plan.fail_at = channel.plan.operations + 1;
    channel.reader.close_quietly();
    EXPECT_FALSE(channel.reader.is_open());
    EXPECT_EQ(channel.files.open_handles(), 0);
  }
}

}  // namespace
}  // namespace bw
