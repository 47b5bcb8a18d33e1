/*
 * Folds the process table into one AppGroup per application key, summing each group's load and
 * memory and choosing a main process, then orders the groups busiest first. The other functions
 * work on a group afterwards: named looks up a display name and path from the main process only
 * when asked, groupProcs reads the group's live process entries again by pid, and
 * effectiveWorkload picks the workload for the current target by a fixed order of sources.
 */
#include "boost/groups.h"

#include <algorithm>
#include <unordered_map>

#include "learn/app_prefs.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace boosting {

namespace {

// These pids, together with the program's own pid, are skipped before any other check.
constexpr uint32_t kIdleProcessPID = 0;
constexpr uint32_t kSystemProcessPID = 4;
// The summed graphics share is capped here: two processes at 70 each add up to 140, which becomes
// 100.
constexpr double kMaxGPU = 100;

}  // namespace

std::vector<AppGroup> buildGroups(const std::vector<monitor::Proc>& table, const NameTables& names,
                                  uint32_t session, uint32_t ownPID) {
  std::vector<AppGroup> out;
  std::unordered_map<std::string, size_t> byKey;
  // There can be no more keys than processes, so reserving the table size means the map never
  // rehashes while filling.
  byKey.reserve(table.size());
  for (const monitor::Proc& p : table) {
    if (p.PID == kIdleProcessPID || p.PID == kSystemProcessPID || p.PID == ownPID) continue;
    // The first process (Linux: init, of the system or of a namespace) is no application.
    // (A process that ended is not in the table at all.)
    if (p.PID == 1) continue;
    // Processes of other sessions are never grouped.
    if (p.Session != session) continue;
    const std::string lowerName = util::lower(p.Name);
    if (names.protectedProcesses.count(lowerName)) continue;
    auto alias = names.processAliases.find(lowerName);
    // key refers either to lowerName or to the alias table's entry; both outlive this iteration.
    // For example, on Windows "pythonw.exe" is grouped under "python.exe".
    const std::string& key = alias == names.processAliases.end() ? lowerName : alias->second;

    // The map stores the index the group will take in out, not a pointer, because out grows and
    // would move its elements.
    auto [it, added] = byKey.try_emplace(key, out.size());
    if (added) {
      out.emplace_back();
      out.back().Key = key;
    }
    AppGroup& g = out[it->second];
    g.PIDs.push_back(p.PID);
    g.CPU += p.CPU;
    g.GPU += p.GPU;
    g.Memory += p.Mem();
    g.VRAM += p.VRAM;
    // The oldest process carrying the application's own name stands for it; one seen only
    // through aliases is represented by its first process.
    if (lowerName == key && (g.Created == 0 || p.CreateTime < g.Created)) {
      g.MainPID = p.PID;
      g.Created = p.CreateTime;
    } else if (g.MainPID == 0) {
      g.MainPID = p.PID;
    }
  }
  for (auto& g : out) g.GPU = std::min(g.GPU, kMaxGPU);
  // The sort uses the capped GPU share; stable_sort keeps table order for groups of equal load.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.CPU + a.GPU > b.CPU + b.GPU;
  });
  return out;
}

AppGroup named(AppGroup g, const monitor::ProcessMonitor& procs, monitor::ProcessDetails& details) {
  // A group that already has a path is returned unchanged, without a path lookup.
  if (!g.Path.empty()) return g;
  if (auto main = procs.get(g.MainPID)) {
    g.Path = details.processPath(main->PID, main->CreateTime);
    g.Name = details.friendlyName(main->Name, g.Path);
  }
  // Also covers a main process that has ended and a friendly name that came back empty.
  if (g.Name.empty()) g.Name = g.Key;
  return g;
}

std::vector<monitor::Proc> groupProcs(const AppGroup& g, const monitor::ProcessMonitor& procs) {
  std::vector<monitor::Proc> out;
  out.reserve(g.PIDs.size());
  // Pids that no longer run are skipped, so the result can be shorter than PIDs or empty.
  for (uint32_t pid : g.PIDs) {
    if (auto p = procs.get(pid)) out.push_back(std::move(*p));
  }
  return out;
}

std::string effectiveWorkload(const AutopilotState& st) {
  if (st.workloadChoice != "auto") return st.workloadChoice;
  if (st.target) {
    if (auto prefs = learn::prefsFor(st.target->Key); prefs && !prefs->Workload.empty())
      return prefs->Workload;
    // The learned guess is only asked for when nothing was measured; a measured workload beats it.
    if (st.workload == "unknown") {
      if (auto learned = learn::learnedFor(st.target->Key)) {
        if (auto guess = learn::workloadGuess(*learned)) return *guess;
      }
    }
  }
  // Also the answer when there is no target.
  return st.workload;
}

}  // namespace boosting
