// The folders of src/ include one another only downwards, as the layer table in
// CMakeLists.txt declares, and never in a circle. The build's include paths already stop
// most upward includes; this reads the tree itself, so the rule holds for every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layer_table.h"
#include "unit/app/settings_samples.h"

namespace {

namespace fs = std::filesystem;

using Sees = std::map<std::string, std::set<std::string>>;  // folder -> folders it may include

struct Include {
  std::string file;  // relative to the tree
  std::string from;  // its folder
  std::string to;    // the folder it includes
};

Sees tableOf(const std::vector<std::pair<std::string, std::string>>& rows) {
  Sees out;
  for (const auto& [folder, sees] : rows) {
    std::istringstream words(sees);
    for (std::string w; words >> w;) out[folder].insert(w);
  }
  return out;
}

Sees builtTable() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const LayerRow& r : kLayerTable) rows.emplace_back(r.folder, r.sees);
  return tableOf(rows);
}

std::set<std::string> foldersOf(const fs::path& tree) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(tree))
    if (e.is_directory()) out.insert(e.path().filename().string());
  return out;
}

// Every include of one folder by another, file by file.
std::vector<Include> readIncludes(const fs::path& tree) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([A-Za-z0-9_]+)/)re");
  const std::set<std::string> folders = foldersOf(tree);
  std::vector<Include> out;
  for (const std::string& folder : folders) {
    for (const auto& e : fs::recursive_directory_iterator(tree / folder)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(e.path());
      std::smatch m;
      for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, m, kInclude)) continue;
        const std::string to = m[1];
        if (to != folder && folders.count(to))
          out.push_back({fs::relative(e.path(), tree).generic_string(), folder, to});
      }
    }
  }
  return out;
}

// "file: from -> to" for each include the table does not allow, and for each folder the
// table lacks.
std::vector<std::string> layerFaults(const fs::path& tree, const Sees& table) {
  std::vector<std::string> faults;
  for (const std::string& folder : foldersOf(tree))
    if (!table.count(folder)) faults.push_back(folder + ": not in the layer table");
  for (const Include& i : readIncludes(tree)) {
    auto row = table.find(i.from);
    if (row != table.end() && !row->second.count(i.to))
      faults.push_back(i.file + ": " + i.from + " -> " + i.to);
  }
  return faults;
}

// One circle of folders that include each other, as "a -> b -> a"; empty when none.
std::string includeCycle(const std::vector<Include>& includes) {
  std::map<std::string, std::set<std::string>> edges;
  for (const Include& i : includes) edges[i.from].insert(i.to);
  std::map<std::string, int> state;  // 1: on the current path, 2: done
  std::vector<std::string> path;
  std::string found;
  std::function<bool(const std::string&)> visit = [&](const std::string& f) {
    state[f] = 1;
    path.push_back(f);
    for (const std::string& to : edges[f]) {
      if (state[to] == 1) {
        auto start = std::find(path.begin(), path.end(), to);
        for (auto it = start; it != path.end(); ++it) found += *it + " -> ";
        found += to;
        return true;
      }
      if (state[to] == 0 && visit(to)) return true;
    }
    path.pop_back();
    state[f] = 2;
    return false;
  };
  for (const auto& [f, _] : edges)
    if (state[f] == 0 && visit(f)) break;
  return found;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(Layers, TheSourceTreeIncludesOnlyDownwards) {
  const fs::path tree = QUORVANE_SOURCE_TREE;
  const auto includes = readIncludes(tree);
  // The reader sees the tree: the App record's header includes the boost rules.
  bool appSeesBoost = false;
  for (const Include& i : includes) appSeesBoost |= i.from == "app" && i.to == "boost";
  ASSERT_TRUE(appSeesBoost);

  EXPECT_EQ(layerFaults(tree, builtTable()), std::vector<std::string>{});
  EXPECT_EQ(includeCycle(includes), "");
}

TEST(Layers, EveryLayerSeesItselfAndUtilAndNothingAboveIt) {
  const Sees table = builtTable();
  ASSERT_TRUE(table.count("app"));
  for (const auto& [folder, sees] : table) {
    EXPECT_TRUE(sees.count(folder)) << folder;
    EXPECT_TRUE(sees.count("util")) << folder;
    // Seeing is one way only: a folder never sees one that sees it.
    for (const std::string& other : sees) {
      if (other != folder) {
        EXPECT_FALSE(table.at(other).count(folder)) << folder << " / " << other;
      }
    }
  }
  EXPECT_FALSE(table.at("boost").count("app"));
  EXPECT_FALSE(table.at("learn").count("boost"));
  EXPECT_FALSE(table.at("app").count("api"));
}

TEST(Layers, AnUpwardIncludeAnUnknownFolderAndACircleAreFound) {
  settings_samples::TempFolder dir;
  const fs::path tree = fs::path(dir.str()) / "src";
  write(tree / "low/a.h", "#pragma once\n#include \"high/b.h\"\n#include \"low/c.h\"\n");
  write(tree / "low/c.h", "#pragma once\n#include <string>\n");
  write(tree / "high/b.cpp", "  #  include \"low/a.h\"\n");
  write(tree / "stray/d.cpp", "#include \"low/a.h\"\n");
  const Sees table = tableOf({{"low", "low"}, {"high", "high low"}});

  EXPECT_EQ(layerFaults(tree, table),
            (std::vector<std::string>{"stray: not in the layer table", "low/a.h: low -> high"}));
  EXPECT_EQ(includeCycle(readIncludes(tree)), "high -> low -> high");
}

}  // namespace
