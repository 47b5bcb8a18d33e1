#pragma once
// The Boost tab's actions (the Boost button, the target picked by the user, and what the
// target works on) and its section of the state document.
#include "api/actions.h"

namespace api {

// The Boost tab: "boost.toggle", "target.choose", "workload.set", and its state section,
// which also answers every tab no other subsystem claims.
util::Registration boostRegistration(Server& server);

}  // namespace api
