#pragma once
// Files and directories of this machine. A program name (code page 437, backslash or slash
// separated, upper-cased) is resolved like a name on a DOS drive: each component matches an
// existing entry case-insensitively, an exact match first; names become UTF-8 on the host.
#include "platform/files.h"

namespace bw::platform {

class PosixFiles : public Files {
 public:
  Status open_read(std::string_view name, int& handle) override;
  Status create(std::string_view name, int& handle) override;
  Status read(int handle, char* buffer, std::size_t size, std::size_t& got) override;
  Status write(int handle, const char* data, std::size_t size, std::size_t& written) override;
  Status size(int handle, std::uint64_t& bytes) override;
  Status close(int handle) override;
  Status find(std::string_view name) override;
  Status rename(std::string_view from, std::string_view to) override;
};

// Whether a report file of that name would be standard output, as create() takes it: what the
// console must know before it starts, to leave standard output to the report.
bool names_standard_output(std::string_view name);

}  // namespace bw::platform
