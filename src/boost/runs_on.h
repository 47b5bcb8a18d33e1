#pragma once
// One line on what the target works on, as the Boost tab shows it.
#include <string>

#include "boost/autopilot_state.h"

namespace boosting {

// kindLabel ("AI app") followed by where it runs for the workload "cpu", "gpu" or
// "both" (with " (set by you)" when choice is not "auto"), else ", watching what it uses…".
std::string runsOnText(const std::string& kindLabel, const std::string& workload,
                       const std::string& choice);
// The line for the current target; empty without one.
std::string runsOnText(const AutopilotState& st);

}  // namespace boosting
