#pragma once
// An address (os/ip_address.h) as the socket address the system's calls take. Both
// platforms lay out sockaddr_in and sockaddr_in6 alike but name their types and number
// their families differently, so the caller hands in its own structures and family
// numbers and this header needs no system header.
#include <cstring>

#include "os/ip_address.h"

namespace os {

// Fills out (zeroed first, port 0) and gives the size of the structure filled in.
template <class In4, class In6, class Storage>
int toSocketAddress(const IPAddress& a, Storage& out, int family4, int family6) {
  static_assert(sizeof(Storage) >= sizeof(In4) && sizeof(Storage) >= sizeof(In6));
  std::memset(&out, 0, sizeof out);
  if (a.v6) {
    In6 s6{};
    s6.sin6_family = static_cast<decltype(s6.sin6_family)>(family6);
    std::memcpy(&s6.sin6_addr, a.bytes.data(), 16);
    std::memcpy(&out, &s6, sizeof s6);
    return int(sizeof s6);
  }
  In4 s4{};
  s4.sin_family = static_cast<decltype(s4.sin_family)>(family4);
  std::memcpy(&s4.sin_addr, a.bytes.data(), 4);
  std::memcpy(&out, &s4, sizeof s4);
  return int(sizeof s4);
}

}  // namespace os
