#pragma once
// Folding the process table into applications, and the small lookups around a group.
#include <cstdint>
#include <string>
#include <vector>

#include "boost/app_group.h"
#include "boost/autopilot_state.h"
#include "boost/name_tables.h"
#include "monitor/proc.h"
#include "monitor/process_details.h"
#include "monitor/process_monitor.h"

namespace boosting {

// The applications of the user's session, busiest first; the program itself, the system's
// idle and kernel processes and protected processes are left out.
std::vector<AppGroup> buildGroups(const std::vector<monitor::Proc>& table, const NameTables& names,
                                  uint32_t session, uint32_t ownPID);
// A copy with Name and Path filled (unchanged when it has a path already).
AppGroup named(AppGroup g, const monitor::ProcessMonitor& procs, monitor::ProcessDetails& details);
// The current entries of the group's processes that still run.
std::vector<monitor::Proc> groupProcs(const AppGroup& g, const monitor::ProcessMonitor& procs);
// "cpu", "gpu", "both" or "unknown": the user's choice, the saved one, the learned guess
// or what was measured, in that order.
std::string effectiveWorkload(const AutopilotState& st);

}  // namespace boosting
