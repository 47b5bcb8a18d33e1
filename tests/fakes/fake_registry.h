/*
 * Keeps registry values in two maps keyed by root, key path and value name exactly as passed, so
 * case and separators must match. setString writes only strings, numbers are filled in by the
 * test, and remove clears the name from both maps. Each override takes mu_, and reads counts both
 * getters' calls, misses included.
 */
#pragma once
// Registry values in memory, keyed by root, key path and value name as given.
#include <map>
#include <mutex>
#include <tuple>

#include "os/registry.h"

namespace fakes {

class FakeRegistry final : public os::Registry {
 public:
  using Key = std::tuple<os::RegRoot, std::string, std::string>;
  std::map<Key, std::string> strings;
  std::map<Key, uint64_t> numbers;
  int reads = 0;

  std::optional<std::string> getString(os::RegRoot root, const std::string& path,
                                       const std::string& name) override {
    std::lock_guard lock(mu_);
    ++reads;
    auto it = strings.find({root, path, name});
    if (it == strings.end()) return std::nullopt;
    return it->second;
  }
  std::optional<uint64_t> getNumber(os::RegRoot root, const std::string& path,
                                    const std::string& name) override {
    std::lock_guard lock(mu_);
    ++reads;
    auto it = numbers.find({root, path, name});
    if (it == numbers.end()) return std::nullopt;
    return it->second;
  }
  bool setString(os::RegRoot root, const std::string& path, const std::string& name,
                 const std::string& value) override {
    std::lock_guard lock(mu_);
    // Overwrites any earlier string under the same key and always reports success.
    strings[{root, path, name}] = value;
    return true;
  }
  void remove(os::RegRoot root, const std::string& path, const std::string& name) override {
    std::lock_guard lock(mu_);
    // Erasing a key that is absent from either map does nothing.
    strings.erase({root, path, name});
    numbers.erase({root, path, name});
  }

 private:
  std::mutex mu_;
};

}  // namespace fakes
