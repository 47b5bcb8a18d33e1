#pragma once
// The IP-information service's JSON: an object whose keys "ip", "hostname", "city",
// "region", "country", "org" and "loc" ("48.8534,2.3488", latitude first) are matched
// in any letter case. Texts are cut to kInfoTextBytes; anything of another type is left out.
#include <optional>
#include <string>
#include <string_view>

#include "network/net_types.h"

namespace network {

inline constexpr size_t kInfoTextBytes = 200;

// The record of one address (its "hostname" as Host); the address alone when the reply
// doesn't decode.
ServerInfo infoFromReply(const std::string& address, std::string_view body);

// This PC's own record ("ip" as IP, no Host); none when the reply doesn't decode or
// names no valid address.
std::optional<ServerInfo> homeFromReply(std::string_view body);

// "lat,lon" with both numbers finite and in range (−90…90, −180…180).
bool parseLoc(std::string_view text, double& lat, double& lon);

}  // namespace network
