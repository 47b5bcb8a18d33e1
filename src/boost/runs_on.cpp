/*
 * Builds the Boost tab's line on where the target runs, from its kind's label, the workload in
 * effect and the user's workload choice.
 */
#include "boost/runs_on.h"

#include "boost/groups.h"
#include "boost/kinds.h"

namespace boosting {

std::string runsOnText(const std::string& kindLabel, const std::string& workload,
                       const std::string& choice) {
  const char* where = nullptr;
  if (workload == "cpu") where = " on the CPU";
  else if (workload == "gpu") where = " on the GPU";
  else if (workload == "both") where = " on CPU and GPU";
  // Any workload other than cpu, gpu or both, such as "unknown", means the target is still being
  // watched, and the choice then adds nothing.
  if (!where) return kindLabel + ", watching what it uses…";
  return kindLabel + where + (choice != "auto" ? " (set by you)" : "");
}

std::string runsOnText(const AutopilotState& st) {
  if (!st.target) return {};
  const Kind kind = kindOf(st.target->Key, st.target->Name, st.target->Path);
  return runsOnText(kind.label, effectiveWorkload(st), st.workloadChoice);
}

}  // namespace boosting

