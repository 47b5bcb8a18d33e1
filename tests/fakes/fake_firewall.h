#pragma once
// A firewall that only records: each change as one line ("add <name>|<program>|<address>",
// "remove <name>"), answered as the test says.
#include <mutex>
#include <string>
#include <vector>

#include "os/firewall.h"

namespace fakes {

class FakeFirewall final : public os::Firewall {
 public:
  bool able = true;       // canBlock
  bool accepted = true;   // the user allows each change
  bool removable = true;  // remove answers this
  std::vector<os::FirewallRule> lastGone, lastKept;
  std::vector<std::vector<os::FirewallRule>> restored;
  std::vector<std::vector<os::BlockedProcess>> held;
  int opened = 0;

  bool canBlock() override { return able; }
  bool add(const os::FirewallRule& r) override {
    record("add " + r.name + "|" + r.program + "|" + r.address);
    return accepted;
  }
  bool remove(const std::string& name, const std::vector<os::FirewallRule>& gone,
              const std::vector<os::FirewallRule>& kept) override {
    record("remove " + name);
    lastGone = gone;
    lastKept = kept;
    return removable;
  }
  void restore(const std::vector<os::FirewallRule>& rules) override {
    std::lock_guard lock(mu_);
    restored.push_back(rules);
  }
  void hold(const std::vector<os::FirewallRule>&,
            const std::vector<os::BlockedProcess>& p) override {
    std::lock_guard lock(mu_);
    held.push_back(p);
  }
  void openSettings() override { ++opened; }

  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  void record(std::string line) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(line));
  }
  std::mutex mu_;
  std::vector<std::string> calls_;
};

}  // namespace fakes
