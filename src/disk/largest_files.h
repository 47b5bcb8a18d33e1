#pragma once
// The largest single files met by a walk: at most 50, largest first, each only a name,
// a path and a size. Readers offer files while the walk runs; it has its own lock.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "disk/map_node.h"
#include "disk/path_rules.h"

namespace disk {

inline constexpr int64_t kLargestMinimum = 104857600;  // 100 MiB
inline constexpr size_t kLargestKept = 50;
inline constexpr size_t kLargestShown = 20;

class LargestFiles {
 public:
  // Files below kLargestMinimum are never offered (the walk checks first, so that it
  // builds no path for them).
  void offer(std::string_view name, std::string path, int64_t size);
  void clear();
  // Drops every entry at one of paths or under it.
  void remove(const std::vector<std::string>& paths, const PathRules& rules);
  // Up to n entries, largest first, for which keep is true.
  std::vector<MapNode> top(size_t n, const std::function<bool(const std::string&)>& keep) const;

 private:
  mutable std::mutex mu_;  // largestMu
  std::vector<MapNode> largest_;
};

}  // namespace disk
