#pragma once
// The Network tab's section of the state document and the inspector's reply, built from
// what the network monitor published: neither waits for the tables or the network.
#include <string>

#include "network/network_monitor.h"
#include "util/json.h"

namespace api {

struct Server;

inline constexpr size_t kNetworkAppsShown = 80;

util::json networkState(Server& server, network::NetworkMonitor& net);

// The reply of /api/netapp for key: the application's details, its icon and this PC's
// own record; null when the application isn't in the list.
util::json netAppReply(Server& server, network::NetworkMonitor& net, const std::string& key);

}  // namespace api
