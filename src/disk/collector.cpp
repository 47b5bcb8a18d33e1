/*
 * Keeps the pile under collMu_, which every method locks; items() returns a copy, so callers read
 * it without holding the lock. Paths are compared with rules_.same, so add rejects a path the
 * system counts as already present, and drop matches paths the same way.
 */
#include "disk/collector.h"

#include <algorithm>
#include <limits>

namespace disk {

int64_t addSizes(int64_t a, int64_t b) {
  constexpr int64_t most = std::numeric_limits<int64_t>::max();
  // Compares b with max - a before adding, so the sum never overflows: a = max - 5 and b = 10 give
  // max.
  return b > most - a ? most : a + b;
}

void Collector::add(const std::string& path, int64_t size) {
  std::lock_guard lock(collMu_);
  for (const Collected& c : collector_)
    if (rules_.same(c.Path, path)) return;
  collector_.push_back({path, rules_.rootName(path), size});
}

void Collector::remove(const std::string& path) { drop({path}); }

void Collector::clear() {
  std::lock_guard lock(collMu_);
  collector_.clear();
}

void Collector::drop(const std::vector<std::string>& paths) {
  std::lock_guard lock(collMu_);
  std::erase_if(collector_, [&](const Collected& c) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::string& p) { return rules_.same(c.Path, p); });
  });
}

std::vector<Collected> Collector::items() const {
  std::lock_guard lock(collMu_);
  return collector_;
}

int64_t Collector::total() const {
  std::lock_guard lock(collMu_);
  int64_t sum = 0;
  for (const Collected& c : collector_) sum = addSizes(sum, c.Size);
  return sum;
}

}  // namespace disk
