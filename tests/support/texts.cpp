#include "texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace bw::testing {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string golden(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(BWLOGSUM_SOURCE_DIR) / "tests/summariser/golden" / name;
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
  return file_text(path);
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t characters(const std::string& utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

}  // namespace bw::testing
