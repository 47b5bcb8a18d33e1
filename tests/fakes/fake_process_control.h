#pragma once
// Processes as a table of priorities and efficiency modes, changed only through the
// calls the Booster makes; every call is recorded.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/process_control.h"

namespace fakes {

class FakeProcessControl : public os::ProcessControl {
 public:
  struct State {
    uint32_t priority = os::kPriorityNormal;
    os::Efficiency efficiency = os::Efficiency::Default;
  };
  std::map<uint32_t, State> procs;  // processes that exist and may be changed
  std::set<uint32_t> unreadable;    // getPriority fails
  std::set<uint32_t> refuses;       // setPriority fails
  uint32_t foreground = 0;
  std::vector<std::string> calls;   // "set 12 0x80 off"

  std::optional<uint32_t> getPriority(uint32_t pid) override {
    auto it = procs.find(pid);
    if (it == procs.end() || unreadable.count(pid)) return std::nullopt;
    return it->second.priority;
  }
  bool setPriority(uint32_t pid, uint32_t priority, os::Efficiency e) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "set %u 0x%x %s", pid, priority,
                  e == os::Efficiency::On ? "on" : e == os::Efficiency::Off ? "off" : "default");
    calls.push_back(buf);
    auto it = procs.find(pid);
    if (it == procs.end() || refuses.count(pid)) return false;
    if (priority != 0) it->second.priority = priority;
    it->second.efficiency = e;
    return true;
  }
  bool isRaised(uint32_t saved) override {
    return saved == os::kPriorityHigh || saved == os::kPriorityRealtime;
  }
  uint32_t foregroundPID() override { return foreground; }
};

}  // namespace fakes
