#pragma once
// The network subsystem's place in the program: its monitor, the Network tab's state
// section, the inspector's route and the network actions.
#include <memory>

#include "network/network_monitor.h"
#include "util/subsystem.h"

namespace api {

struct Server;

// The monitor over the server's platform and App record (both must be set).
std::shared_ptr<network::NetworkMonitor> newNetworkMonitor(Server& server);

// Everything the monitor adds; its loop starts with the start steps.
util::Registration networkRegistration(Server& server,
                                       std::shared_ptr<network::NetworkMonitor> net);

}  // namespace api
