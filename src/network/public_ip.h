#pragma once
#include <string_view>

namespace network {

// An address on the internet: text that parses as an address (os/ip_address.h) and is
// not loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), unspecified, link-local
// (169.254/16, fe80::/10) or multicast. An IPv4-mapped address is judged as its IPv4.
bool isPublicIP(std::string_view text);

// Loopback or unspecified (0.0.0.0, ::, 127/8, ::1), judged as isPublicIP judges.
bool isLoopbackOrUnspecified(std::string_view text);

}  // namespace network
