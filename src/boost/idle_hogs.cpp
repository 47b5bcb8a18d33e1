/*
 * Picks the applications that hold at least 1 GiB while using under 1 % of processor and graphics,
 * skips the target and keys starting with "ollama", keeps the five largest by memory and names
 * each. idleHogs only supplies the context's groups and target key to idleHogsAmong.
 */
#include "boost/idle_hogs.h"

#include <algorithm>

#include "boost/groups.h"
#include "util/strings.h"

namespace boosting {

namespace {

constexpr uint64_t kHogBytes = uint64_t(1) << 30;  // at least 1 GiB
constexpr double kHogIdleLoad = 1;                  // below 1 % processor and graphics
constexpr size_t kMaxHogs = 5;

}  // namespace

std::vector<AppGroup> idleHogs(const AutopilotState& st, BoostContext& cx) {
  return idleHogsAmong(cx.groups, st.target ? st.target->Key : std::string(), cx.procs,
                       cx.details);
}

std::vector<AppGroup> idleHogsAmong(const std::vector<AppGroup>& groups,
                                    const std::string& targetKey,
                                    const monitor::ProcessMonitor& procs,
                                    monitor::ProcessDetails& details) {
  std::vector<const AppGroup*> found;
  for (const auto& g : groups) {
    // A group at exactly 1 % counts as busy; for example 2 GiB at 0.5 % processor and 0 % graphics
    // qualifies.
    if (g.Memory < kHogBytes || g.CPU >= kHogIdleLoad || g.GPU >= kHogIdleLoad) continue;
    if (!targetKey.empty() && g.Key == targetKey) continue;
    // Ollama keeps its model in memory on purpose; it is never offered for closing.
    if (util::startsWith(g.Key, "ollama")) continue;
    found.push_back(&g);
  }
  // Pointers are sorted so no group is copied before the cut; ties keep the busiest-first order of
  // groups.
  std::stable_sort(found.begin(), found.end(), [](const AppGroup* a, const AppGroup* b) {
    return a->Memory > b->Memory;
  });
  if (found.size() > kMaxHogs) found.resize(kMaxHogs);
  std::vector<AppGroup> out;
  // Naming happens after the cut, so at most five path lookups are made.
  for (const auto* g : found) out.push_back(named(*g, procs, details));
  return out;
}

}  // namespace boosting
