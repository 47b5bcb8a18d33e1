#pragma once
// Keeping one target: the application Boost acts on and the Boost tab shows.
#include <string>

#include "boost/autopilot_state.h"
#include "boost/boost_context.h"

namespace boosting {

// Follows the target into this tick's applications, or picks a new one.
void updateTarget(AutopilotState& st, BoostContext& cx);
// The user picks the target; an empty key gives the choice back to Autopilot. False when
// no current application has the key (nothing changes then).
bool chooseTarget(AutopilotState& st, BoostContext& cx, const std::string& key);
// The user says what the target works on; false for an unknown value.
bool setWorkloadChoice(AutopilotState& st, util::Clock& clock, const std::string& value);

}  // namespace boosting
