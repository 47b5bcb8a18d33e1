#pragma once
// Forgetting what Autopilot learned: all of it, or one application's own settings.
#include "api/actions.h"

namespace api {

// "learn.forget" and "learn.resetApp".
util::Registration learnRegistration(Server& server);

}  // namespace api
