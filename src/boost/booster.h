#pragma once
// Every change a boost makes to other processes and to the power settings, remembered
// so that all of it is put back when the boost ends. The Booster decides nothing about
// when or which: Autopilot hands it the processes and a rule of whom to leave alone.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boost/name_tables.h"
#include "monitor/proc.h"
#include "os/power.h"
#include "os/process_control.h"

namespace boosting {

// One changed process, with what it was before.
struct savedProcess {
  uint32_t pid = 0;
  int64_t createTime = 0;  // to recognise the same process later
  std::string name;        // its executable name
  uint32_t priority = 0;   // its priority before the change (a saved state)
};

using SavedMap = std::map<uint32_t, savedProcess>;
// True = do not touch this process.
using LeaveAlone = std::function<bool(const monitor::Proc&)>;
// True when the process with this pid and creation time still runs.
using AliveTest = std::function<bool(uint32_t pid, int64_t createTime)>;

inline constexpr const char* kKeepAwakeReason = "Quorvane+ is boosting an app";

class Booster {
 public:
  Booster(os::ProcessControl& control, os::Power& power, const boosting::NameTables& names);

  std::mutex mu;  // guards everything below; taken after the App lock, never before
  bool active = false;
  SavedMap targetPIDs;  // target processes raised to high priority
  SavedMap heldBack;    // busy background processes lowered
  SavedMap helpers;     // background helpers calmed
  std::optional<os::PowerChange> powerSaved;  // the power change in effect, if any
  std::optional<uint64_t> awake;              // the keep-awake request, if held
  // Session 0 holds the system's services, which are never held back. A program that
  // itself runs in session 0 (Linux: as root) shares it with the user's own apps, so
  // there the session says nothing and only the other rules apply.
  bool ownSessionIsZero = false;

  // The caller holds mu for these.
  int boostTargets(const std::vector<monitor::Proc>& procs);
  std::vector<std::string> holdBack(const std::vector<monitor::Proc>& procs, const LeaveAlone& leaveAlone);
  std::vector<std::string> calmHelpers(const std::vector<monitor::Proc>& procs, const LeaveAlone& leaveAlone);
  void releaseGroup(const std::string& key, const AliveTest& alive);
  void restoreAll(SavedMap& saved, const AliveTest& alive);
  // The change made now (its message says what it did); none when one is in effect already
  // or nothing could be changed. The caller records it for a crash (boost/power_record.h).
  std::optional<os::PowerChange> setPowerMode();
  // The change put back, if one was in effect.
  std::optional<os::PowerChange> restorePowerMode();
  void keepAwake(bool on);

  // Puts everything back; takes mu itself. Returns the power change put back, if any.
  std::optional<os::PowerChange> end(const AliveTest& alive);

  os::ProcessControl& control() { return control_; }

 private:
  os::ProcessControl& control_;
  os::Power& power_;
  const boosting::NameTables& names_;
};

// Each name once, in no particular order: looked up (lower-cased) in table when given,
// else the executable name.
std::vector<std::string> uniqueNames(const SavedMap& saved,
                                     const std::map<std::string, std::string>* table);

}  // namespace boosting
