// Windows: reverse look-ups with GetNameInfoW.
#include "os/resolver.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "os/ip_address.h"
#include "os/resolver_wait.h"
#include "os/windows/resolver.h"
#include "os/windows/text.h"

namespace os::win {
namespace {

std::string reverseName(const IPAddress& a) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return "";
  sockaddr_storage ss{};
  int len;
  if (a.v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
    s6->sin6_family = AF_INET6;
    std::memcpy(&s6->sin6_addr, a.bytes.data(), 16);
    len = sizeof(sockaddr_in6);
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
    s4->sin_family = AF_INET;
    std::memcpy(&s4->sin_addr, a.bytes.data(), 4);
    len = sizeof(sockaddr_in);
  }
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
    auto a = parseIP(address);
    if (!a) return "";
    IPAddress target = unmapped(*a);
    return lookUpWithin([target] { return reverseName(target); }, limit);
  }
};

}  // namespace

std::unique_ptr<Resolver> makeResolver() { return std::make_unique<WinResolver>(); }

}  // namespace os::win
