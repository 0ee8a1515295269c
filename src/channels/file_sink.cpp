/*
 * Writes blocks to an open handle and closes it, raising a failure for a short write too.
 */
#include "channels/file_sink.h"

#include "base/failure.h"

namespace bw {

BW_LOCATION_RANGE(27000);

void write_whole(platform::Files& files, int handle, std::string_view bytes, Location where) {
  std::size_t written = 0;
  check(files.write(handle, bytes.data(), bytes.size(), written), where);
  if (written < bytes.size()) raise_failure(error::disk_full, where);
}

FileSink::~FileSink() {
  if (handle_ >= 0) files_.close(handle_);
}

void FileSink::close(Location where) {
  // handle_ is cleared before the check, so the destructor never closes the handle again.
  const int handle = handle_;
  handle_ = -1;
  check(files_.close(handle), where);
}

}  // namespace bw
