/*
 * Answers os::Processes from fields a test fills in. readProcesses copies table, or empties the
 * output and returns false when fail is set. The lookup methods search paths, versions and icons
 * and return empty or nullopt on a miss. Each lookup counts its calls, so tests can check whether
 * results are cached.
 */
#pragma once
// A process table and program details set by the test, with call counts.
#include <map>
#include <utility>

#include "os/processes.h"

namespace fakes {

class FakeProcesses final : public os::Processes {
 public:
  std::vector<os::procRaw> table;
  bool fail = false;
  bool extensions = true;
  // Keyed by pid and creation time, so a reused pid with another creation time finds no path.
  std::map<std::pair<uint32_t, int64_t>, std::string> paths;
  std::map<std::string, std::string> versions;  // "path|field" → value
  std::map<std::string, std::string> icons;     // path → PNG bytes
  // Counted on every call, misses included.
  int pathCalls = 0, versionCalls = 0, iconCalls = 0;

  bool readProcesses(std::vector<os::procRaw>& out) override {
    if (fail) {
      out.clear();
      return false;
    }
    out = table;
    return true;
  }
  std::string processPath(uint32_t pid, int64_t createTime) override {
    ++pathCalls;
    auto it = paths.find({pid, createTime});
    return it == paths.end() ? std::string() : it->second;
  }
  std::string versionString(const std::string& path, const std::string& field) override {
    ++versionCalls;
    // The key joins path and field with '|': path "/opt/q" and field "ProductName" look up
    // "/opt/q|ProductName".
    auto it = versions.find(path + "|" + field);
    return it == versions.end() ? std::string() : it->second;
  }
  std::optional<std::string> iconPNG(const std::string& path) override {
    ++iconCalls;
    auto it = icons.find(path);
    // A missing entry gives nullopt; a stored empty string is returned as a present, empty icon.
    if (it == icons.end()) return std::nullopt;
    return it->second;
  }
  bool namesHaveExtensions() const override { return extensions; }

  // A process record with the fields the rules read.
  static os::procRaw proc(uint32_t pid, int64_t created, uint64_t cpu100ns = 0,
                          uint64_t readBytes = 0, uint64_t writeBytes = 0,
                          std::string name = "app.exe") {
    // The remaining procRaw fields keep their defaults.
    os::procRaw p;
    p.PID = pid;
    p.CreateTime = created;
    p.CPUTime = cpu100ns;
    p.ReadBytes = readBytes;
    p.WriteBytes = writeBytes;
    p.Name = std::move(name);
    return p;
  }
};

}  // namespace fakes
