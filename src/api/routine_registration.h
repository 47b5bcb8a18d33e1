#pragma once
// Routines in the program: the "routine.answer" action and the routine step on the tick,
// which reaches Ollama, the network view, the clean-up and the tray through the App's
// routine sides.
#include <memory>

#include "api/server.h"
#include "network/network_monitor.h"
#include "util/subsystem.h"

namespace api {

// net may be null (no network view): the steps that need it do nothing then.
util::Registration routineRegistration(Server& server,
                                       std::shared_ptr<network::NetworkMonitor> net);

}  // namespace api
