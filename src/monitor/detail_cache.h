#pragma once
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace monitor {

// A lookup cache with a lock of its own. Failures are stored like any answer so that a
// failing lookup is not repeated. With a bound, the cache is emptied when it holds more
// entries than the bound and a new entry is added.
template <typename V>
class DetailCache {
 public:
  explicit DetailCache(size_t bound = 0) : bound_(bound) {}

  std::optional<V> find(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }

  void store(const std::string& key, V value) {
    std::lock_guard lock(mu_);
    if (bound_ > 0 && map_.size() > bound_ && map_.find(key) == map_.end()) map_.clear();
    map_[key] = std::move(value);
  }

  size_t size() const {
    std::lock_guard lock(mu_);
    return map_.size();
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, V> map_;
  size_t bound_;
};

}  // namespace monitor
