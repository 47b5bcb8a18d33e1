#pragma once
// Processes as a table of priorities and efficiency modes, changed only through the
// calls the Booster makes; every call is recorded.
#include <functional>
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
    int64_t created = 0;  // when set, a call naming another creation time fails
  };
  std::map<uint32_t, State> procs;  // processes that exist and may be changed
  std::set<uint32_t> unreadable;    // getPriority fails
  std::set<uint32_t> refuses;       // setPriority fails
  uint32_t foreground = 0;
  std::vector<std::string> calls;   // "set 12 0x80 off"
  std::function<void()> onSet;      // runs at each setPriority (a test looks around there)
  std::string refusedText =
      "it runs as administrator – restart Quorvane+ as administrator for that";
  int leftovers = 0;  // what restoreAfterCrash reports
  uint32_t desktop = 0;  // what desktopSession reports

  std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime = 0) override {
    auto it = procs.find(pid);
    if (it == procs.end() || unreadable.count(pid) || !same(it->second, createTime))
      return std::nullopt;
    return it->second.priority;
  }
  bool setPriority(uint32_t pid, uint32_t priority, os::Efficiency e,
                   int64_t createTime = 0) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "set %u 0x%x %s", pid, priority,
                  e == os::Efficiency::On ? "on" : e == os::Efficiency::Off ? "off" : "default");
    calls.push_back(buf);
    if (onSet) onSet();
    auto it = procs.find(pid);
    if (it == procs.end() || refuses.count(pid) || !same(it->second, createTime)) return false;
    if (priority != 0) it->second.priority = priority;
    it->second.efficiency = e;
    return true;
  }
  bool isRaised(uint32_t saved) override {
    return saved == os::kPriorityHigh || saved == os::kPriorityRealtime;
  }
  std::string raiseRefusedText() override { return refusedText; }
  int restoreAfterCrash() override {
    calls.push_back("restore after crash");
    return leftovers;
  }
  uint32_t desktopSession() override { return desktop; }
  uint32_t foregroundPID() override { return foreground; }

 private:
  static bool same(const State& s, int64_t createTime) {
    return createTime == 0 || s.created == 0 || s.created == createTime;
  }
};

}  // namespace fakes
