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

// What a pass over the target's processes did.
struct RaiseResult {
  int raised = 0;   // processes now at high priority
  int refused = 0;  // processes whose raise the system refused
};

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
  // Processes created after this (the newest creation time when the boost started) may
  // have inherited a change from a parent.
  int64_t newcomersAfter = 0;

  // The caller holds mu for these. Every change and restore names the process by pid and
  // creation time: a pid that went to another process meanwhile is left alone.
  //
  // A process not changed yet whose parent (or an earlier ancestor in procs) was changed
  // by this boost inherited the changed values: its "before" is the ancestor's.
  RaiseResult boostTargets(const std::vector<monitor::Proc>& procs);
  std::vector<std::string> holdBack(const std::vector<monitor::Proc>& procs, const LeaveAlone& leaveAlone);
  std::vector<std::string> calmHelpers(const std::vector<monitor::Proc>& procs, const LeaveAlone& leaveAlone);
  void releaseGroup(const std::string& key);
  void restoreAll(SavedMap& saved);
  // Processes started during the boost by a changed process, which inherited the change,
  // are put back to that process's state before the boost. table: the processes now.
  void restoreNewcomers(const std::vector<monitor::Proc>& table);
  // The change made now (its message says what it did); none when one is in effect already
  // or nothing could be changed. recordFirst keeps the undo record for a crash before the
  // change is made (boost/power_record.h); a record whose change then failed is cleared
  // through forget.
  std::optional<os::PowerChange> setPowerMode(
      const std::function<void(const std::optional<os::PowerChange>&)>& recordFirst = {},
      const std::function<void(const std::optional<os::PowerChange>&)>& forget = {});
  // The change put back, if one was in effect.
  std::optional<os::PowerChange> restorePowerMode();
  void keepAwake(bool on);

  // Puts everything back, newcomers of the changed processes in table included; takes mu
  // itself. Returns the power change put back, if any.
  std::optional<os::PowerChange> end(const std::vector<monitor::Proc>& table = {});

  os::ProcessControl& control() { return control_; }

 private:
  // The state before the boost that p inherited from a changed ancestor, if any.
  std::optional<uint32_t> inheritedBefore(const monitor::Proc& p,
                                          const std::vector<monitor::Proc>& procs) const;
  // The state to save for p before changing it; none when it can't be read.
  std::optional<uint32_t> beforeOf(const monitor::Proc& p, const std::vector<monitor::Proc>& procs);
  bool changed(uint32_t pid) const;

  os::ProcessControl& control_;
  os::Power& power_;
  const boosting::NameTables& names_;
};

// Each name once, in no particular order: looked up (lower-cased) in table when given,
// else the executable name.
std::vector<std::string> uniqueNames(const SavedMap& saved,
                                     const std::map<std::string, std::string>* table);

}  // namespace boosting
