/*
 * Sorts address text into loopback or unspecified and into on the internet or not. Both checks
 * parse the text, judge an IPv4-mapped address as its IPv4, then test the leading bytes against
 * the reserved ranges.
 */
#include "network/public_ip.h"

#include <algorithm>

#include "os/ip_address.h"

namespace network {

namespace {

bool allZero(const os::IPAddress& a, int n) {
  return std::all_of(a.bytes.begin(), a.bytes.begin() + n, [](uint8_t b) { return b == 0; });
}

bool loopbackOrUnspecified(const os::IPAddress& a) {
  if (!a.v6) return a.bytes[0] == 127 || allZero(a, 4);
  // An IPv6 address counts only when its first fifteen bytes are zero and the last is 0 (::) or 1
  // (::1).
  return allZero(a, 15) && (a.bytes[15] == 0 || a.bytes[15] == 1);
}

}  // namespace

bool isLoopbackOrUnspecified(std::string_view text) {
  auto a = os::parseIP(text);
  return a && loopbackOrUnspecified(os::unmapped(*a));
}

bool isPublicIP(std::string_view text) {
  auto parsed = os::parseIP(text);
  if (!parsed) return false;
  os::IPAddress a = os::unmapped(*parsed);
  if (loopbackOrUnspecified(a)) return false;
  const auto& b = a.bytes;
  if (!a.v6) {
    if (b[0] == 10) return false;
    // The mask keeps the top four bits of the second byte, so 16 to 31 match: 172.20.x.x gives 20
    // & 0xf0 = 16 and is private, while 172.32.x.x gives 32 and is public.
    if (b[0] == 172 && (b[1] & 0xf0) == 16) return false;
    if (b[0] == 192 && b[1] == 168) return false;
    if (b[0] == 169 && b[1] == 254) return false;
    if (b[0] >= 224 && b[0] <= 239) return false;  // multicast
    return true;
  }
  // Clearing the lowest bit makes both fc and fd match.
  if ((b[0] & 0xfe) == 0xfc) return false;                 // unique local
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // link-local
  if (b[0] == 0xff) return false;                           // multicast
  return true;
}

}  // namespace network
