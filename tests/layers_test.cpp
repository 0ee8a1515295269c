// The layers of src/ as the build has them: a file includes headers of its own layer and of the
// layers below it only, those its layer builds on and theirs in turn. The layers and what each
// builds on come from cmake/layers.cmake, the one place they are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// Each layer and the layers it builds on directly.
using Layers = std::map<std::string, std::vector<std::string>>;

// From "base: console:base ... app:summariser,posix". A layer names only layers written before
// it, so that the layers cannot build on each other in a circle.
Layers layers_of_the_build() {
  Layers layers;
  std::stringstream list(BWLOGSUM_LAYERS);
  for (std::string entry; list >> entry;) {
    const std::size_t colon = entry.find(':');
    std::vector<std::string>& below = layers[entry.substr(0, colon)];
    std::stringstream names(entry.substr(colon + 1));
    for (std::string name; std::getline(names, name, ',');) {
      EXPECT_TRUE(layers.contains(name)) << entry << ": " << name << " is not written before it";
      below.push_back(name);
    }
  }
  return layers;
}

// The layers that `layer` builds on, directly or through another.
std::set<std::string> below(const Layers& layers, const std::string& layer) {
  std::set<std::string> found;
  std::vector<std::string> next = {layer};
  while (!next.empty()) {
    const std::string at = next.back();
    next.pop_back();
    for (const std::string& under : layers.at(at)) {
      if (found.insert(under).second) next.push_back(under);
    }
  }
  return found;
}

// One include that breaks the layering, as "file:line: what is wrong".
using Findings = std::vector<std::string>;

// The layer folder that a quoted include names ("channels/console.h" -> "channels").
std::string folder_of(const std::string& include) {
  const std::size_t slash = include.find('/');
  return slash == std::string::npos ? std::string() : include.substr(0, slash);
}

// Every quoted include of every file under `src`, checked against `layers`.
Findings check_tree(const fs::path& src, const Layers& layers) {
  Findings findings;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, src).generic_string();
    const std::string own = folder_of(name);
    if (!layers.contains(own)) {
      findings.push_back(name + ": " + own + "/ is no layer of the build");
      continue;
    }
    const std::set<std::string> seen = below(layers, own);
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
      if (!layers.contains(theirs)) {
        findings.push_back(where + "not a header of a layer");
      } else if (theirs != own && !seen.contains(theirs)) {
        findings.push_back(where + (below(layers, theirs).contains(own)
                                        ? theirs + " lies above " + own
                                        : own + " does not build on " + theirs));
      }
    }
  }
  return findings;
}

TEST(Layers, EveryIncludeRunsDownward) {
  const Layers layers = layers_of_the_build();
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
      // Beside each other: channels and posix both build on the platform, and neither sees
      // the other.
      {"channels/a.cpp",
       "#include \"platform/files.h\"\n#include \"posix/file_system.h\"\n",
       {"channels/a.cpp:2: includes \"posix/file_system.h\": channels does not build on posix"}},
      {"posix/a.cpp",
       "#include \"console/c.h\"\n#include \"channels/d.h\"\n",
       {"posix/a.cpp:2: includes \"channels/d.h\": posix does not build on channels"}},
      {"posix/a.cpp",
       "#include \"app/main.h\"\n",
       {"posix/a.cpp:1: includes \"app/main.h\": app lies above posix"}},
      {"app/main.cpp", "#include \"posix/io.h\"\n#include \"channels/d.h\"\n", {}},
      {"channels/a.cpp",
       "#include \"support/fake_host.h\"\n",
       {"channels/a.cpp:1: includes \"support/fake_host.h\": not a header of a layer"}},
      {"extra/a.h", "", {"extra/a.h: extra/ is no layer of the build"}},
  };
  const Layers layers = {{"base", {}},
                         {"console", {"base"}},
                         {"platform", {"console"}},
                         {"channels", {"platform"}},
                         {"posix", {"platform"}},
                         {"app", {"channels", "posix"}}};
  for (const Case& c : cases) {
    const testing::ScratchDir scratch;
    fs::create_directories((scratch / "src" / c.file).parent_path());
    scratch.write(std::string("src/") + c.file, c.text);
    EXPECT_EQ(check_tree(scratch.path() / "src", layers), c.findings) << c.file << ":\n" << c.text;
  }
}

}  // namespace
}  // namespace bw
