#pragma once
// The Boost tab's actions: the Boost button, the target picked by the user, and what
// the target works on.
#include "api/actions.h"

namespace api {

// Adds "boost.toggle", "target.choose" and "workload.set".
void addBoostActions(ActionTable& table);

}  // namespace api
