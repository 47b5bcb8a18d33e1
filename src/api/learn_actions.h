#pragma once
// Forgetting what Autopilot learned: all of it, or one application's own settings.
#include "api/actions.h"

namespace api {

// Adds "learn.forget" and "learn.resetApp".
void addLearnActions(ActionTable& table);

}  // namespace api
