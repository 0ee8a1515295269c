#pragma once
// An output that is no report device, written through the host's files in blocks: each block is
// taken whole or the run stops with the number that a report file's failure gets (a full disk
// 61, a write-protected one 70, and so on), and the file is closed, checked, once it is done.
#include <string_view>

#include "base/byte_sink.h"
#include "base/location.h"
#include "platform/files.h"

namespace bw {

// Writes all of `bytes` to the file open on `handle`: a failure of the write stops the run with
// its number, a short write with a full disk's.
void write_whole(platform::Files& files, int handle, std::string_view bytes, Location where);

class FileSink final : public ByteSink {
 public:
  // Takes over the file open on `handle`.
  FileSink(platform::Files& files, int handle) : files_(files), handle_(handle) {}
  // A file not closed by close() is closed without a check: the run has failed already.
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view bytes, Location where) override {
    write_whole(files_, handle_, bytes, where);
  }
  // Closes the file; a failure there (a quota that tells only now) stops the run.
  void close(Location where);

 private:
  platform::Files& files_;
  int handle_;
};

}  // namespace bw
