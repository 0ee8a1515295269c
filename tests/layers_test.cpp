// The layers of src/ as the build has them: a file includes headers of its own layer and of the
// layers below it only, and above the platform only main sees the POSIX implementations. The
// order comes from the top CMakeLists.txt, the one place it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> layer_order() {
  std::vector<std::string> layers;
  std::stringstream list(BWLOGSUM_LAYERS);
  for (std::string layer; std::getline(list, layer, ',');) layers.push_back(layer);
  return layers;
}

// One include that breaks the layering, as "file:line: what is wrong".
using Findings = std::vector<std::string>;

// The layer folder that a quoted include names ("channels/console.h" -> "channels").
std::string folder_of(const std::string& include) {
  const std::size_t slash = include.find('/');
  return slash == std::string::npos ? std::string() : include.substr(0, slash);
}

bool is_posix_header(const std::string& include) { return include.starts_with("posix/"); }

// Every quoted include of every file under `src`, checked against `layers`.
Findings check_tree(const fs::path& src, const std::vector<std::string>& layers) {
  Findings findings;
  const auto rank = [&](const std::string& layer) {
    return std::find(layers.begin(), layers.end(), layer) - layers.begin();
  };
  const auto known = [&](const std::string& layer) { return rank(layer) < std::ssize(layers); };
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, src).generic_string();
    const std::string own = folder_of(name);
    if (!known(own)) {
      findings.push_back(name + ": " + own + "/ is no layer of the build");
      continue;
    }
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::string directive = "#include \"";
      if (!line.starts_with(directive)) continue;
      const std::string include =
          line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
      const std::string where =
          name + ":" + std::to_string(number) + ": includes \"" + include + "\": ";
      const std::string theirs = folder_of(include);
      if (!known(theirs)) {
        findings.push_back(where + "not a header of a layer");
      } else if (rank(theirs) > rank(own)) {
        findings.push_back(where + theirs + " lies above " + own);
      } else if (is_posix_header(include) && own != "posix" && own != "app") {
        findings.push_back(where + "only main uses the POSIX implementations");
      }
    }
  }
  return findings;
}

TEST(Layers, EveryIncludeRunsDownward) {
  const std::vector<std::string> layers = layer_order();
  ASSERT_GE(layers.size(), 2u);
  EXPECT_EQ(check_tree(fs::path(BWLOGSUM_SOURCE_DIR) / "src", layers), Findings{});
}

// The check itself, on small trees of its own.
TEST(Layers, NamesEachIncludeThatBreaksTheOrder) {
  struct Case {
    const char* file;
    const char* text;
    Findings findings;
  };
  const Case cases[] = {
      {"base/a.h", "#include \"base/b.h\"\n#include <string>\n", {}},
      {"channels/a.cpp", "#include \"base/b.h\"\n#include \"console/c.h\"\n", {}},
      {"base/a.h",
       "#pragma once\n#include \"channels/console.h\"\n",
       {"base/a.h:2: includes \"channels/console.h\": channels lies above base"}},
      {"channels/a.cpp",
       "#include \"platform/files.h\"\n#include \"posix/files.h\"\n",
       {"channels/a.cpp:2: includes \"posix/files.h\": only main uses the POSIX implementations"}},
      {"app/main.cpp", "#include \"posix/io.h\"\n", {}},
      {"channels/a.cpp",
       "#include \"support/fake_host.h\"\n",
       {"channels/a.cpp:1: includes \"support/fake_host.h\": not a header of a layer"}},
      {"extra/a.h", "", {"extra/a.h: extra/ is no layer of the build"}},
  };
  const std::vector<std::string> layers = {"base",  "console",  "platform",
                                           "posix", "channels", "app"};
  for (const Case& c : cases) {
    const testing::ScratchDir scratch;
    fs::create_directories((scratch / "src" / c.file).parent_path());
    scratch.write(std::string("src/") + c.file, c.text);
    EXPECT_EQ(check_tree(scratch.path() / "src", layers), c.findings) << c.file << ":\n" << c.text;
  }
}

}  // namespace
}  // namespace bw
