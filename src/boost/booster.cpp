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

// Session 0 holds the system's services (Linux: root and the system accounts), and the
// first process of the system (or of a namespace) keeps everything below it running:
// neither is ever changed.
bool systemProcess(const monitor::Proc& p) { return p.Session == 0 || p.PID == 1; }

}  // namespace

Booster::Booster(os::ProcessControl& control, os::Power& power, const boosting::NameTables& names)
    : control_(control), power_(power), names_(names) {}

bool Booster::changed(uint32_t pid) const {
  return targetPIDs.count(pid) || heldBack.count(pid) || helpers.count(pid);
}

std::optional<uint32_t> Booster::inheritedBefore(const monitor::Proc& p,
                                                 const std::vector<monitor::Proc>& procs) const {
  if (p.CreateTime <= newcomersAfter) return std::nullopt;  // it ran before the boost
  std::map<uint32_t, const monitor::Proc*> byPid;
  for (const auto& q : procs) byPid[q.PID] = &q;
  const monitor::Proc* child = &p;
  // A few generations: a program started through a shell or a launcher still counts.
  for (int depth = 0; depth < 8 && child->PPID != 0 && child->PPID != child->PID; ++depth) {
    for (const SavedMap* map : {&targetPIDs, &heldBack, &helpers}) {
      auto it = map->find(child->PPID);
      // A parent must be older than its child; a younger one took over a reused pid.
      if (it != map->end() && it->second.createTime <= child->CreateTime)
        return it->second.priority;
    }
    auto parent = byPid.find(child->PPID);
    if (parent == byPid.end() || parent->second->CreateTime > child->CreateTime) break;
    child = parent->second;
  }
  return std::nullopt;
}

std::optional<uint32_t> Booster::beforeOf(const monitor::Proc& p,
                                          const std::vector<monitor::Proc>& procs) {
  auto live = control_.getPriority(p.PID, p.CreateTime);
  if (!live) return std::nullopt;  // gone, reused or unreadable: not touched
  if (auto inherited = inheritedBefore(p, procs)) return inherited;
  return live;
}

RaiseResult Booster::boostTargets(const std::vector<monitor::Proc>& procs) {
  RaiseResult r;
  for (const auto& p : procs) {
    if (targetPIDs.count(p.PID) || systemProcess(p)) continue;
    auto before = beforeOf(p, procs);
    if (!before) continue;
    if (!control_.setPriority(p.PID, os::kPriorityHigh, os::Efficiency::Off, p.CreateTime)) {
      ++r.refused;
      continue;
    }
    targetPIDs[p.PID] = savedProcess{p.PID, p.CreateTime, p.Name, *before};
    ++r.raised;
  }
  return r;
}

std::vector<std::string> Booster::holdBack(const std::vector<monitor::Proc>& procs,
                                           const LeaveAlone& leaveAlone) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& p : procs) {
    if (leaveAlone && leaveAlone(p)) continue;
    if (systemProcess(p) || isProtected(names_, p.Name)) continue;
    if (changed(p.PID)) continue;
    if (p.CPU < kHoldBackCPU) continue;  // only busy background processes
    auto before = beforeOf(p, procs);
    if (!before || control_.isRaised(*before)) continue;
    if (!control_.setPriority(p.PID, os::kPriorityBelowNormal, os::Efficiency::On, p.CreateTime))
      continue;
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
    if ((leaveAlone && leaveAlone(p)) || changed(p.PID) || systemProcess(p)) continue;
    auto before = beforeOf(p, procs);
    if (!before) continue;
    if (!control_.setPriority(p.PID, os::kPriorityIdle, os::Efficiency::On, p.CreateTime)) continue;
    helpers[p.PID] = savedProcess{p.PID, p.CreateTime, p.Name, *before};
    if (seen.insert(helper->second).second) shown.push_back(helper->second);
  }
  return shown;
}

void Booster::releaseGroup(const std::string& key) {
  for (SavedMap* map : {&heldBack, &helpers}) {
    for (auto it = map->begin(); it != map->end();) {
      const savedProcess& s = it->second;
      if (boosting::knownName(names_, s.name) != key) {
        ++it;
        continue;
      }
      // A process that ended, or a new one that got the same pid, is only forgotten.
      control_.setPriority(s.pid, s.priority, os::Efficiency::Default, s.createTime);
      it = map->erase(it);
    }
  }
}

void Booster::restoreAll(SavedMap& saved) {
  // A process that ended, or a new one that got the same pid, is only forgotten.
  for (const auto& [pid, s] : saved)
    control_.setPriority(s.pid, s.priority, os::Efficiency::Default, s.createTime);
  saved.clear();
}

void Booster::restoreNewcomers(const std::vector<monitor::Proc>& table) {
  for (const auto& p : table) {
    if (changed(p.PID) || systemProcess(p)) continue;
    if (auto before = inheritedBefore(p, table))
      control_.setPriority(p.PID, *before, os::Efficiency::Default, p.CreateTime);
  }
}

std::optional<os::PowerChange> Booster::setPowerMode(
    const std::function<void(const std::optional<os::PowerChange>&)>& recordFirst,
    const std::function<void(const std::optional<os::PowerChange>&)>& forget) {
  if (powerSaved) return std::nullopt;  // at most one change per boost
  std::optional<os::PowerChange> recorded;
  auto change = power_.setBestPerformance([&](const os::PowerChange& planned) {
    recorded = planned;
    if (recordFirst) recordFirst(planned);
  });
  if (!change) {
    if (recorded && forget) forget(recorded);  // nothing changed: nothing to put back
    return std::nullopt;
  }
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

std::optional<os::PowerChange> Booster::end(const std::vector<monitor::Proc>& table) {
  std::lock_guard lock(mu);
  restoreNewcomers(table);
  restoreAll(targetPIDs);
  restoreAll(heldBack);
  restoreAll(helpers);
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
