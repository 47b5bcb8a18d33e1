// Windows: reverse look-ups with GetNameInfoW.
#include "os/resolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "os/ip_address.h"
#include "os/resolver_wait.h"
#include "os/socket_address.h"
#include "os/windows/resolver.h"
#include "os/windows/text.h"

namespace os::win {
namespace {

// Each call starts and cleans up its own Winsock use around a single look-up. NI_NAMEREQD makes an
// address without a name fail instead of returning its numeric form, so any failed step gives the
// empty text.
std::string reverseName(const IPAddress& a) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return "";
  sockaddr_storage ss;
  const int len = toSocketAddress<sockaddr_in, sockaddr_in6>(a, ss, AF_INET, AF_INET6);
  wchar_t host[NI_MAXHOST];
  std::string out;
  if (GetNameInfoW(reinterpret_cast<sockaddr*>(&ss), len, host, NI_MAXHOST, nullptr, 0,
                   NI_NAMEREQD) == 0)
    out = narrow(host);
  WSACleanup();
  return out;
}

class WinResolver final : public Resolver {
 public:
  std::string nameOf(const std::string& address, std::chrono::milliseconds limit) override {
    // The address and limit go to nameOfWithin with reverseName as the look-up to run.
    return nameOfWithin(address, limit, reverseName);
  }
};

}  // namespace

std::unique_ptr<Resolver> makeResolver() { return std::make_unique<WinResolver>(); }

}  // namespace os::win
