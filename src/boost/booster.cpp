#include "boost/booster.h"

#include <set>

#include "util/strings.h"

namespace boosting {

namespace {

// Holding back starts at this share of the whole machine's processor.
constexpr double kHoldBackCPU = 3.0;

bool isProtected(const boosting::NameTables& names, const std::string& exeName) {
  return names.protectedProcesses.count(util::lower(exeName)) > 0;
}

}  // namespace

Booster::Booster(os::ProcessControl& control, os::Power& power, const boosting::NameTables& names)
    : control_(control), power_(power), names_(names) {}

int Booster::boostTargets(const std::vector<monitor::Proc>& procs) {
  int raised = 0;
  for (const auto& p : procs) {
    if (targetPIDs.count(p.PID)) continue;
    auto before = control_.getPriority(p.PID);
    if (!before) continue;
    if (!control_.setPriority(p.PID, os::kPriorityHigh, os::Efficiency::Off)) continue;
    targetPIDs[p.PID] = savedProcess{p.PID, p.CreateTime, p.Name, *before};
    ++raised;
  }
  return raised;
}

std::vector<std::string> Booster::holdBack(const std::vector<monitor::Proc>& procs,
                                           const LeaveAlone& leaveAlone) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& p : procs) {
    if (leaveAlone && leaveAlone(p)) continue;
    if ((p.Session == 0 && !ownSessionIsZero) || isProtected(names_, p.Name)) continue;
    if (heldBack.count(p.PID) || helpers.count(p.PID)) continue;
    if (p.CPU < kHoldBackCPU) continue;  // only busy background processes
    auto before = control_.getPriority(p.PID);
    if (!before || control_.isRaised(*before)) continue;
    if (!control_.setPriority(p.PID, os::kPriorityBelowNormal, os::Efficiency::On)) continue;
    heldBack[p.PID] = savedProcess{p.PID, p.CreateTime, p.Name, *before};
    if (seen.insert(util::lower(p.Name)).second) names.push_back(util::lower(p.Name));
  }
  return names;
}

std::vector<std::string> Booster::calmHelpers(const std::vector<monitor::Proc>& procs,
                                              const LeaveAlone& leaveAlone) {
  std::vector<std::string> shown;
  std::set<std::string> seen;
  for (const auto& p : procs) {
    auto helper = names_.helperNames.find(util::lower(p.Name));
    if (helper == names_.helperNames.end()) continue;
    if ((leaveAlone && leaveAlone(p)) || helpers.count(p.PID)) continue;
    auto before = control_.getPriority(p.PID);
    if (!before) continue;
    if (!control_.setPriority(p.PID, os::kPriorityIdle, os::Efficiency::On)) continue;
    helpers[p.PID] = savedProcess{p.PID, p.CreateTime, p.Name, *before};
    if (seen.insert(helper->second).second) shown.push_back(helper->second);
  }
  return shown;
}

void Booster::releaseGroup(const std::string& key, const AliveTest& alive) {
  for (SavedMap* map : {&heldBack, &helpers}) {
    for (auto it = map->begin(); it != map->end();) {
      const savedProcess& s = it->second;
      if (boosting::knownName(names_, s.name) != key) {
        ++it;
        continue;
      }
      if (alive && alive(s.pid, s.createTime))
        control_.setPriority(s.pid, s.priority, os::Efficiency::Default);
      it = map->erase(it);
    }
  }
}

void Booster::restoreAll(SavedMap& saved, const AliveTest& alive) {
  for (const auto& [pid, s] : saved) {
    // A process that ended, or a new one that got the same pid, is only forgotten.
    if (alive && alive(s.pid, s.createTime))
      control_.setPriority(s.pid, s.priority, os::Efficiency::Default);
  }
  saved.clear();
}

std::optional<os::PowerChange> Booster::setPowerMode() {
  if (powerSaved) return std::nullopt;  // at most one change per boost
  auto change = power_.setBestPerformance();
  if (!change) return std::nullopt;
  powerSaved = *change;
  return change;
}

std::optional<os::PowerChange> Booster::restorePowerMode() {
  if (!powerSaved) return std::nullopt;
  os::PowerChange change = *powerSaved;
  powerSaved.reset();
  power_.restore(change);
  return change;
}

void Booster::keepAwake(bool on) {
  if (on && !awake) {
    awake = power_.keepAwake(kKeepAwakeReason);
  } else if (!on && awake) {
    power_.allowSleep(*awake);
    awake.reset();
  }
}

std::optional<os::PowerChange> Booster::end(const AliveTest& alive) {
  std::lock_guard lock(mu);
  restoreAll(targetPIDs, alive);
  restoreAll(heldBack, alive);
  restoreAll(helpers, alive);
  auto restored = restorePowerMode();
  keepAwake(false);
  active = false;
  return restored;
}

std::vector<std::string> uniqueNames(const SavedMap& saved,
                                     const std::map<std::string, std::string>* table) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& [pid, s] : saved) {
    std::string name = s.name;
    if (table) {
      auto it = table->find(util::lower(s.name));
      if (it != table->end()) name = it->second;
    }
    if (seen.insert(name).second) out.push_back(name);
  }
  return out;
}

}  // namespace boosting
