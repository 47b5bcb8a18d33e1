#pragma once
// Everything the boost rules work with besides their own state: this tick's figures and
// applications, and the facilities they act through. The App record builds one for each
// call, so the rules read no global and reach nothing above this folder.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boost/app_group.h"
#include "boost/autopilot_state.h"
#include "boost/booster.h"
#include "boost/name_tables.h"
#include "learn/restart_watch.h"
#include "monitor/hardware.h"
#include "monitor/process_details.h"
#include "monitor/process_monitor.h"
#include "monitor/system_stats.h"
#include "os/power.h"
#include "util/clock.h"

namespace boosting {

using LogLine = std::function<void(const std::string& icon, const std::string& text)>;
using TrayUpdate = std::function<void(bool boosting, const std::string& tip)>;

struct AutopilotState;
struct BoostContext;

// A change in three steps. The rule decides it under the App lock and captures what it
// needs by value; `act` then runs without the App lock (system calls, D-Bus calls, settings
// saves: anything that waits on a program or the disk) and reads nothing the App lock
// guards; `record` runs under the App lock again and writes down what act really did. The
// record may decide further changes.
struct PendingChange {
  std::function<void()> act;
  std::function<void(AutopilotState&, BoostContext&)> record;
};

struct BoostContext {
  util::Clock& clock;
  Booster& booster;
  const NameTables& names;
  const monitor::ProcessMonitor& procs;
  monitor::ProcessDetails& details;
  const monitor::Hardware& hw;
  os::Power& power;
  const std::vector<AppGroup>& groups;  // this tick's applications, busiest first
  const monitor::SystemStats& stats;    // the latest system sample
  uint32_t session = 0;                 // the program's own session
  LogLine log;
  const TrayUpdate& trayUpdate;  // may be empty
  // Changes decided by the rules and not yet made: the caller makes them without the App
  // lock (see PendingChange) and hands each back to its record step under the lock.
  std::vector<PendingChange>& pending;
  // The watch over the system's start-up, while the program has one: a starting boost
  // ends its calming (without the App lock).
  learn::RestartWatch* restart = nullptr;

  void defer(std::function<void()> act, std::function<void(AutopilotState&, BoostContext&)> record) {
    pending.push_back(PendingChange{std::move(act), std::move(record)});
  }

  util::MonoTime now() const { return clock.monotonic(); }
  AliveTest aliveTest() const {
    return [table = &procs](uint32_t pid, int64_t createTime) {
      auto p = table->get(pid);
      return p && p->CreateTime == createTime;
    };
  }
};

}  // namespace boosting
