/*
 * Keeps the user environment as a map that a test can read and fill. Writes apply their changes in
 * order, a change with no value erases the name, and each write and announcement is counted.
 */
#pragma once
// The user environment in memory: stored values, the process's own list and a count of
// announcements.
#include <map>
#include <mutex>

#include "os/user_environment.h"

namespace fakes {

class FakeUserEnvironment final : public os::UserEnvironment {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> process;
  std::string homeFolder;
  int announcements = 0;
  int writes = 0;

  std::optional<std::string> get(const std::string& name) override {
    std::lock_guard lock(mu_);
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void write(const std::vector<os::EnvChange>& changes) override {
    std::lock_guard lock(mu_);
    ++writes;
    for (const auto& c : changes) {
      // Changes are applied in list order, so a later change to the same name wins.
      if (c.value) values[c.name] = *c.value;
      else values.erase(c.name);
    }
  }
  void announce() override {
    std::lock_guard lock(mu_);
    ++announcements;
  }
  std::vector<std::string> processEnvironment() override {
    std::lock_guard lock(mu_);
    return process;
  }
  std::string home() override { return homeFolder; }

 private:
  std::mutex mu_;
};

}  // namespace fakes
