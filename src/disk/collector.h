#pragma once
// The pile: folders and files the user gathered to move to the Recycle Bin at once, in
// the order added. Not kept across starts.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "disk/path_rules.h"

namespace disk {

// a + b for two sizes of 0 or more, held at the largest size instead of overflowing.
int64_t addSizes(int64_t a, int64_t b);

struct Collected {
  std::string Path;
  std::string Name;  // the last component of the path
  int64_t Size = 0;  // bytes, as the page reported it when adding
};

class Collector {
 public:
  explicit Collector(PathRules rules) : rules_(rules) {}

  // Adds path unless the pile holds it already (compared as the system compares paths).
  void add(const std::string& path, int64_t size);
  // Removes every entry with that path.
  void remove(const std::string& path);
  void clear();
  // Removes the entries whose paths are listed.
  void drop(const std::vector<std::string>& paths);
  std::vector<Collected> items() const;
  int64_t total() const;
  const PathRules& rules() const { return rules_; }

 private:
  const PathRules rules_;
  mutable std::mutex collMu_;
  std::vector<Collected> collector_;
};

}  // namespace disk
