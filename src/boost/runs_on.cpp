#include "boost/runs_on.h"

#include "app/app.h"
#include "boost/kinds.h"

namespace boosting {

std::string runsOnText(const std::string& kindLabel, const std::string& workload,
                       const std::string& choice) {
  const char* where = nullptr;
  if (workload == "cpu") where = " on the CPU";
  else if (workload == "gpu") where = " on the GPU";
  else if (workload == "both") where = " on CPU and GPU";
  if (!where) return kindLabel + ", watching what it uses…";
  return kindLabel + where + (choice != "auto" ? " (set by you)" : "");
}

}  // namespace boosting

namespace app {

std::string App::runsOnText() const {
  if (!target) return {};
  const boosting::Kind kind = boosting::kindOf(target->Key, target->Name, target->Path);
  return boosting::runsOnText(kind.label, effectiveWorkload(), workloadChoice);
}

}  // namespace app
