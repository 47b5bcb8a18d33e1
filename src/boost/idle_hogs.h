#pragma once
// Applications that hold a lot of memory while doing nothing: on a machine whose graphics
// share the system's memory, closing them makes room for an AI model.
#include <vector>

#include "boost/app_group.h"
#include "boost/autopilot_state.h"
#include "boost/boost_context.h"

namespace boosting {

// Up to 5 applications, largest first, named; never the target nor Ollama.
std::vector<AppGroup> idleHogs(const AutopilotState& st, BoostContext& cx);

}  // namespace boosting
