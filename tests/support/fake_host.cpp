/*
 * These are the working parts of the in-memory host: files kept in maps, a printer that collects
 * bytes, a scripted keyboard, and text drawn from console frames. Each file operation and each
 * printer write goes through the plan's counter, so a test can pick one by its number and have it
 * fail. Opening or creating a file records a name and a position under a new handle; reading and
 * writing then find the contents by that name, move the position on, and closing drops the record.
 * Apart from closing, using a handle that is not open throws out of the map lookup.
 */
#include "fake_host.h"

#include "allocation_count.h"

namespace bw::testing {

std::string row_text(const Frame& frame, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text += static_cast<char>(frame.at(row, column).ch);
  return text;
}

std::string screen_text(const Frame& frame) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    std::string line = row_text(frame, row);
    // On a blank row the search gives npos, and adding 1 wraps it to 0, so the whole row is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    // Blank rows still get their separator, so line n of the text is always row n of the screen.
    if (row > 1) text += '\n';
    text += line;
  }
  return text;
}

void FakeVideo::row_scrolled_off(const Cell* row) {
  const NotCounted bookkeeping;
  std::string text;
  // The cells come as a plain array counted from 0, unlike Frame::at, which counts from 1.
  for (int column = 0; column < kColumns; ++column) text += static_cast<char>(row[column].ch);
  scrolled_off.push_back(text);
}

std::string FakeKeyboard::poll() {
  ++polls;
  // Runs before the queue is looked at, so a key it adds can be returned by this same poll. An
  // empty string means that no key is waiting.
  if (on_poll) on_poll();
  if (keys.empty()) return {};
  std::string key = keys.front();
  keys.pop_front();
  return key;
}

Status FakeFiles::open_read(std::string_view name, int& handle) {
  const NotCounted bookkeeping;
  // Counted before the name is looked at, so a refused or missing file uses up an operation number
  // too.
  if (plan_.tick("open_read", name)) return plan_.fail_with;
  if (auto it = refuse.find(std::string(name)); it != refuse.end()) return it->second;
  if (!files.count(std::string(name))) return Status::system(system_code::file_not_found);
  handle = next_handle_++;
  open_[handle] = {std::string(name), 0};
  return Status::ok();
}

Status FakeFiles::open_read_given(std::string_view path, int& handle) {
  const NotCounted bookkeeping;
  if (plan_.tick("open_read_given", path)) return plan_.fail_with;
  if (auto it = refuse.find(std::string(path)); it != refuse.end()) return it->second;
  if (!given.count(std::string(path))) return Status::system(system_code::file_not_found);
  handle = next_handle_++;
  open_[handle] = {std::string(path), 0, Open::In::given};
  return Status::ok();
}

Status FakeFiles::create_given(std::string_view path, int& handle) {
  const NotCounted bookkeeping;
  if (plan_.tick("create_given", path)) return plan_.fail_with;
  if (auto it = refuse.find(std::string(path)); it != refuse.end()) return it->second;
  // Makes the entry or empties the one already there.
  given_out[std::string(path)].clear();
  handle = next_handle_++;
  open_[handle] = {std::string(path), 0, Open::In::given_out};
  return Status::ok();
}

platform::FileIdentity FakeFiles::file_at(const std::string& name) {
  const NotCounted bookkeeping;
  // A number is used up only for a name not met before: the first gets 100, the next 101.
  const auto [it, added] = inodes_.try_emplace(name, next_inode_);
  if (added) ++next_inode_;
  return {1, it->second, true};
}

void FakeFiles::replace(const std::string& name, std::string bytes) {
  const NotCounted bookkeeping;
  files[name] = std::move(bytes);
  // The new number makes a rename that carries the old file's identity fail.
  inodes_[name] = next_inode_++;
}

Status FakeFiles::identity(int handle, platform::FileIdentity& file) {
  const NotCounted bookkeeping;
  if (plan_.tick("identity", open_.at(handle).name)) return plan_.fail_with;
  file = file_at(open_.at(handle).name);
  return Status::ok();
}

Status FakeFiles::create(std::string_view name, int& handle) {
  const NotCounted bookkeeping;
  if (plan_.tick("create", name)) return plan_.fail_with;
  if (auto it = refuse.find(std::string(name)); it != refuse.end()) return it->second;
  files[std::string(name)].clear();
  handle = next_handle_++;
  open_[handle] = {std::string(name), 0};
  return Status::ok();
}

Status FakeFiles::read(int handle, char* buffer, std::size_t size, std::size_t& got) {
  const NotCounted bookkeeping;
  got = 0;
  if (plan_.tick("read", open_.at(handle).name)) return plan_.fail_with;
  Open& open = open_.at(handle);
  const std::string& data = data_of(open);
  // At the end of the data `got` stays 0 with an ok status. With 10 bytes and the position at 8, a
  // request for 4 gets 2.
  if (open.position < data.size()) got = std::min(size, data.size() - open.position);
  data.copy(buffer, got, open.position);
  open.position += got;
  return Status::ok();
}

// Given input files take no room; only the program's files and the given outputs do.
std::size_t FakeFiles::used() const {
  std::size_t total = 0;
  for (const auto& [name, data] : files) total += data.size();
  for (const auto& [name, data] : given_out) total += data.size();
  return total;
}

Status FakeFiles::write(int handle, const char* data, std::size_t size, std::size_t& written) {
  const NotCounted bookkeeping;
  written = 0;
  // The inner minimum keeps the unsigned subtraction from wrapping when more is held than the
  // capacity. A full disk shows as a short count with an ok status: capacity 100 with 97 used
  // stores 3 of 10 bytes.
  std::size_t room = capacity == std::string::npos ? size : capacity - std::min(capacity, used());
  if (plan_.tick("write", open_.at(handle).name, size)) {
    if (!plan_.short_write) return plan_.fail_with;
    // Half is rounded down, so 7 bytes store 3.
    room = size / 2;
  }
  written = std::min(size, room);
  Open& open = open_.at(handle);
  std::string& file = data_of(open);
  file.replace(open.position, written, data, written);
  open.position += written;
  return Status::ok();
}

Status FakeFiles::size(int handle, std::uint64_t& bytes) {
  const NotCounted bookkeeping;
  if (plan_.tick("size", open_.at(handle).name)) return plan_.fail_with;
  const Open& open = open_.at(handle);
  // The size is what remains after the position: 10 bytes with 4 read give 6.
  bytes = open.in == Open::In::given && without_size.count(open.name)
              ? platform::kUnknownSize
              : data_of(open).size() - open.position;
  return Status::ok();
}

Status FakeFiles::close(int handle) {
  const NotCounted bookkeeping;
  const auto open = open_.find(handle);
  const std::string name = open == open_.end() ? std::string() : open->second.name;
  // Dropped before any failure is returned, so a failed close leaves no handle open.
  if (open != open_.end()) open_.erase(open);
  if (plan_.tick("close", name)) return plan_.fail_with;
  if (auto it = refuse_close.find(name); it != refuse_close.end()) return it->second;
  return Status::ok();
}

Status FakeFiles::find(std::string_view name) {
  const NotCounted bookkeeping;
  if (plan_.tick("find", name)) return plan_.fail_with;
  return files.count(std::string(name)) ? Status::ok()
                                        : Status::system(system_code::file_not_found);
}

Status FakeFiles::rename(std::string_view from, std::string_view to,
                         const platform::FileIdentity& from_is) {
  const NotCounted bookkeeping;
  if (plan_.tick("rename", from)) return plan_.fail_with;
  auto source = files.find(std::string(from));
  if (source == files.end()) return Status::system(system_code::file_not_found);
  // Checked only when the caller knows which file it means; otherwise the name alone decides.
  if (from_is.known && file_at(std::string(from)) != from_is) {
    return Status::system(system_code::file_replaced);
  }
  if (files.count(std::string(to))) {
    // The words a host gives for a name that is taken.
    return Status::system(system_code::file_exists).told(Hint::made([&] {
      return std::string(to) + " exists already";
    }));
  }
  files[std::string(to)] = std::move(source->second);
  files.erase(std::string(from));
  // The inode must be copied before the old name's entry is erased, or file_at would hand out a
  // new one.
  inodes_[std::string(to)] = file_at(std::string(from)).inode;
  inodes_.erase(std::string(from));
  return Status::ok();
}

platform::PortWrite FakePrinter::write(std::string_view bytes) {
  ++writes;
  if (plan_.tick("print", {}, bytes.size())) return {0, platform::printer_status::out_of_paper};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ++bytes_;
    // Bytes are numbered across writes, and the refused byte uses up its number. With a status at
    // 3, "abcd" prints "ab" and returns 2; offering "cd" again starts at number 4 and goes
    // through.
    if (auto it = status_at.find(bytes_); it != status_at.end()) return {i, it->second};
    printed += bytes[i];
  }
  return {bytes.size()};
}

}  // namespace bw::testing
