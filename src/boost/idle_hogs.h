#pragma once
// Applications that hold a lot of memory while doing nothing: on a machine whose graphics
// share the system's memory, closing them makes room for an AI model.
#include <string>
#include <vector>

#include "boost/app_group.h"
#include "boost/autopilot_state.h"
#include "boost/boost_context.h"

namespace boosting {

// Up to 5 applications, largest first, named; never the target nor Ollama.
std::vector<AppGroup> idleHogs(const AutopilotState& st, BoostContext& cx);
// The same among groups, with the target's key (empty without a target); needs no App lock.
std::vector<AppGroup> idleHogsAmong(const std::vector<AppGroup>& groups,
                                    const std::string& targetKey,
                                    const monitor::ProcessMonitor& procs,
                                    monitor::ProcessDetails& details);

}  // namespace boosting
