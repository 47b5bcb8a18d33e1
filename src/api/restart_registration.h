#pragma once
// The watch over the system's start-up in the program: made for the App at start, a step
// on every tick while it runs, its calmed processes given back at quit, and the
// "restarts" object of the Boost tab.
#include "util/json.h"
#include "util/subsystem.h"

namespace api {

struct Server;

util::Registration restartRegistration(Server& server);

// The Boost tab's "restarts" object (under "autopilot"), from published data.
util::json restartSummaryFor(Server& server);

}  // namespace api
