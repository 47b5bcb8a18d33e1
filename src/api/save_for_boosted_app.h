#pragma once
// While an application is boosted, the Boost settings the user changes are kept for that
// application instead of globally, and take effect on the running boost at once.
#include <optional>
#include <string>

#include "api/actions.h"

namespace api {

// The reply when the change was kept for the boosted application; none when it is not
// this step's (no boost, or not a per-application setting): the global setting changes then.
// heatLimit values are checked by the caller before.
std::optional<ActionReply> saveForBoostedApp(Server& server, const std::string& name,
                                             const util::json& value);

}  // namespace api
