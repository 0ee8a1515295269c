#pragma once
// A host held in memory, for the unit tests: files in a map, a printer that captures bytes,
// a keyboard fed by the test, a clock set by hand, and a video that keeps the frames it is
// shown. Every platform operation is counted, and any one of them can be made to fail. What
// the files and the rows that scroll off allocate for their own bookkeeping is not counted
// among the program's allocations (allocation_count.h).
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace bw::testing {

// Row text of a frame: the code page 437 bytes of one row, trailing blanks kept.
std::string row_text(const Frame& frame, int row);
// All 25 rows, trailing blanks removed, joined by "\n".
std::string screen_text(const Frame& frame);

class FakeVideo : public Video {
 public:
  CursorPosition start{1, 1};
  std::vector<std::string> scrolled_off;  // rows that left the window, oldest first
  int beeps = 0;
  int flushes = 0;
  bool finished = false;
  Frame last;

  CursorPosition start_cursor() override { return start; }
  void row_scrolled_off(const Cell* row) override;
  void change(const Frame& frame, ModelChange change) override {
    change();
    last = frame;
  }
  void flush(const Frame& frame) override {
    last = frame;
    ++flushes;
  }
  void beep() override { ++beeps; }
  void finish(const Frame& frame) override {
    last = frame;
    finished = true;
  }
};

class FakeKeyboard : public Keyboard {
 public:
  bool is_present = true;
  std::deque<std::string> keys;
  int polls = 0;
  // Called on each poll before a key is taken, so a test can act at a key wait.
  std::function<void()> on_poll;

  bool present() override { return is_present; }
  std::string poll() override;
  void idle() override {}
};

class FakeClock : public platform::Clock {
 public:
  platform::DateTime time{1991, 6, 15, 9, 5, 41};
  platform::DateTime now() override { return time; }
};

// One operation as the fake host met it, for tests that make each one fail in turn.
struct Operation {
  std::string kind;       // "open_read", "create", "read", "write", "size", "close", "find",
                          // "rename", "print"
  std::string name;       // the file it works on, when it has one
  std::size_t bytes = 0;  // the bytes a write was asked to store
};

// Every operation of the fake host passes through one counter. When `fail_at` equals the
// operation's number (1-based), `fault` decides what the operation does instead.
struct FaultPlan {
  int operations = 0;
  int fail_at = 0;
  Status fail_with = Status::system(5);
  bool short_write = false;  // a failing write stores half of its bytes instead
  bool keep_journal = false;
  std::vector<Operation> journal;  // every operation in order, while keep_journal is set
  bool tick(std::string_view kind = {}, std::string_view name = {}, std::size_t bytes = 0) {
    if (keep_journal) journal.push_back({std::string(kind), std::string(name), bytes});
    return ++operations == fail_at;
  }
};

class FakeFiles : public platform::Files {
 public:
  explicit FakeFiles(FaultPlan& plan) : plan_(plan) {}

  std::map<std::string, std::string> files;  // name as the program gives it -> contents
  // Files named on the command line, by their paths as given; "-" is standard input.
  std::map<std::string, std::string> given;
  // Files that the command line names for output, by their paths as given; "-" is standard
  // output.
  std::map<std::string, std::string> given_out;
  // Given files that cannot tell their size, as a pipe cannot.
  std::set<std::string> without_size;
  // A name that fails, with the outcome given, whenever it is opened or created.
  std::map<std::string, Status> refuse;
  // A name whose close fails with the outcome given (the file is closed all the same).
  std::map<std::string, Status> refuse_close;
  std::size_t capacity = std::string::npos;  // bytes all files may hold together

  Status open_read(std::string_view name, int& handle) override;
  Status open_read_given(std::string_view path, int& handle) override;
  Status create_given(std::string_view path, int& handle) override;
  Status identity(int handle, platform::FileIdentity& file) override;
  Status create(std::string_view name, int& handle) override;
  Status read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  Status write(int handle, const char* data, std::size_t size, std::size_t& written) override;
  Status size(int handle, std::uint64_t& bytes) override;
  Status close(int handle) override;
  Status find(std::string_view name) override;
  Status rename(std::string_view from, std::string_view to,
                const platform::FileIdentity& from_is) override;

  int open_handles() const { return static_cast<int>(open_.size()); }
  // The file under `name` now: an inode of its own from the first time it is asked for, kept
  // by a rename, and new once `replace` has put another file in its place.
  platform::FileIdentity file_at(const std::string& name);
  void replace(const std::string& name, std::string bytes);

 private:
  struct Open {
    enum class In { files, given, given_out };
    std::string name;
    std::size_t position = 0;
    In in = In::files;
  };
  std::string& data_of(const Open& open) {
    switch (open.in) {
      case Open::In::given: return given.at(open.name);
      case Open::In::given_out: return given_out.at(open.name);
      case Open::In::files: break;
    }
    return files.at(open.name);
  }
  std::size_t used() const;
  FaultPlan& plan_;
  std::map<int, Open> open_;
  int next_handle_ = 5;
  std::map<std::string, std::uint64_t> inodes_;
  std::uint64_t next_inode_ = 100;
};

class FakePrinter : public platform::PrinterPort {
 public:
  explicit FakePrinter(FaultPlan& plan) : plan_(plan) {}
  std::string printed;
  // A failing status for the n-th byte offered (1-based): the port takes none from it on in
  // that write.
  std::map<int, std::uint8_t> status_at;
  platform::PortOutcome open_status;   // the outcome of every open
  platform::PortOutcome close_status;  // the outcome of every close
  int closes = 0;
  int abandons = 0;
  int writes = 0;
  platform::PortDevice host_device{"BWLOGSUM_LPT1", "/dev/lp0", false, {}};
  platform::PortOutcome open() override { return open_status; }
  platform::PortWrite write(std::string_view bytes) override;
  platform::PortOutcome close() override {
    ++closes;
    return close_status;
  }
  void abandon() override { ++abandons; }
  platform::PortDevice device() const override { return host_device; }

 private:
  FaultPlan& plan_;
  int bytes_ = 0;
};

class FakeSerial : public platform::SerialPort {
 public:
  Result open_result = Result::ok;
  Result send_result = Result::ok;
  std::optional<platform::SerialSettings> opened_with;
  std::string sent;
  bool closed = false;
  Status close_status;
  platform::PortDevice host_device;  // none told, unless a test sets one
  platform::PortDevice device() const override { return host_device; }
  Result open(const platform::SerialSettings& settings) override {
    opened_with = settings;
    return open_result;
  }
  Result send(std::string_view bytes) override {
    if (send_result == Result::ok) sent.append(bytes);
    return send_result;
  }
  Status close() override {
    closed = true;
    return close_status;
  }
};

class FakeHost : public platform::Host {
 public:
  FakeHost() : files_(plan), printers_{FakePrinter(plan), FakePrinter(plan), FakePrinter(plan)} {}

  FaultPlan plan;
  std::string standard_output;
  std::string standard_error;
  bool on_terminal = false;
  FakeVideo video_;
  FakeKeyboard keyboard_;
  FakeFiles files_;
  FakeClock clock_;
  FakePrinter printers_[3];
  FakeSerial serials_[2];

  Video& video() override { return video_; }
  Keyboard& keyboard() override { return keyboard_; }
  platform::Files& files() override { return files_; }
  platform::Clock& clock() override { return clock_; }
  platform::PrinterPort& printer(int port) override { return printers_[port - 1]; }
  platform::SerialPort& serial(int port) override { return serials_[port - 1]; }
  void write_standard_output(std::string_view text) override { standard_output.append(text); }
  bool console_on_terminal() override { return on_terminal; }
  void write_standard_error(std::string_view text) override { standard_error.append(text); }
  platform::Memory& memory() override { return platform::free_store_memory(); }
  // What the host was told to watch of the log, in order, with the operation that came before:
  // "names BW.LOG BW050291.LOG after 0", "read 100 after 3".
  std::vector<std::string> watched;
  void watch_log(std::string_view log, std::string_view archive) override {
    watched.push_back("names " + std::string(log) + " " + std::string(archive) + " after " +
                      std::to_string(plan.operations));
  }
  void watch_given_log(std::string_view path) override {
    watched.push_back("given " + std::string(path) + " after " + std::to_string(plan.operations));
  }
  void watch_log_read(const platform::FileIdentity& read) override {
    watched.push_back("read " + std::to_string(read.inode) + " after " +
                      std::to_string(plan.operations));
  }
  // The directory held: what holding it gives, and how often it was asked for.
  Status hold_status;
  int holds = 0;
  Status hold_directory() override {
    ++holds;
    return hold_status;
  }
};

}  // namespace bw::testing
