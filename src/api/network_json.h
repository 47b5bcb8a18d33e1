#pragma once
// The network records as the page reads them.
#include <optional>

#include "network/net_types.h"
#include "network/network_monitor.h"
#include "util/json.h"

namespace api {

util::json toJson(const network::ServerInfo& s);
util::json toJson(const std::optional<network::ServerInfo>& s);  // null when none
util::json toJson(const network::NetConn& c);
util::json toJson(const network::AppDetails& d);
util::json toJson(const network::TraceState& t);

}  // namespace api
