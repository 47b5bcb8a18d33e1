#pragma once
// The Boost tab's section of the state document: the gauges, the target and the
// applications to pick from, Autopilot's status with the activity log and today's
// figures, shared memory on machines without a graphics card of their own, the Boost
// settings in force, and tips.
#include <string>

#include "util/clock.h"
#include "util/json.h"

namespace api {

struct Server;

// Applications offered as targets.
inline constexpr size_t kChoices = 14;

// The "boost" section. Holds the App lock while it builds, so the section shows one tick.
util::json boostState(Server& server);

// "9:05 AM": a time of day on the 12-hour clock.
std::string clockText(const util::LocalTime& t);

}  // namespace api
