#pragma once
// When a boost starts and ends, and both transitions: Autopilot's timers, the heat pause,
// the user's toggle, and the hold-back pass that runs during a boost.
#include <string>

#include "boost/autopilot_state.h"
#include "boost/boost_context.h"

namespace boosting {

void updateAutopilot(AutopilotState& st, BoostContext& cx);
void startBoost(AutopilotState& st, BoostContext& cx, bool byAutopilot);
// An empty message writes nothing to the log.
void endBoost(AutopilotState& st, BoostContext& cx, const std::string& message,
              const std::string& icon);
void toggleBoost(AutopilotState& st, BoostContext& cx);
void holdBackNow(AutopilotState& st, BoostContext& cx, bool forced);

}  // namespace boosting
