#include "disk/largest_files.h"

#include <algorithm>

namespace disk {

void LargestFiles::offer(std::string_view name, std::string path, int64_t size) {
  std::lock_guard lock(mu_);
  if (largest_.size() >= kLargestKept && largest_.back().Size >= size) return;
  MapNode n;
  n.Name = std::string(name);
  n.Path = std::move(path);
  n.Size = size;
  n.Files = 1;
  // Into its place, so that the list stays sorted; equal sizes keep their arrival order.
  auto at = std::upper_bound(largest_.begin(), largest_.end(), size,
                             [](int64_t s, const MapNode& e) { return s > e.Size; });
  largest_.insert(at, std::move(n));
  if (largest_.size() > kLargestKept) largest_.resize(kLargestKept);
}

void LargestFiles::clear() {
  std::lock_guard lock(mu_);
  largest_.clear();
}

void LargestFiles::remove(const std::vector<std::string>& paths, const PathRules& rules) {
  std::lock_guard lock(mu_);
  std::erase_if(largest_, [&](const MapNode& e) {
    for (const std::string& p : paths)
      if (rules.within(e.Path, p)) return true;
    return false;
  });
}

std::vector<MapNode> LargestFiles::top(size_t n,
                                       const std::function<bool(const std::string&)>& keep) const {
  std::vector<MapNode> copy;
  {
    std::lock_guard lock(mu_);
    copy = largest_;
  }
  // The check may ask the file system: not under the lock.
  std::vector<MapNode> out;
  for (MapNode& e : copy) {
    if (out.size() >= n) break;
    if (keep(e.Path)) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace disk
