// Linux: reverse look-ups with getnameinfo (hosts file, DNS, as the system is set up).
#include "os/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "os/ip_address.h"
#include "os/linux/resolver.h"
#include "os/resolver_wait.h"

namespace os::lnx {
namespace {

std::string reverseName(const IPAddress& a) {
  sockaddr_storage ss{};
  socklen_t len;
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
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return "";
  return host;
}

class LinuxResolver final : public Resolver {
 public:
  std::string nameOf(const std::string& address, std::chrono::milliseconds limit) override {
    auto a = parseIP(address);
    if (!a) return "";
    IPAddress target = unmapped(*a);
    return lookUpWithin([target] { return reverseName(target); }, limit);
  }
};

}  // namespace

std::unique_ptr<Resolver> makeResolver() { return std::make_unique<LinuxResolver>(); }

}  // namespace os::lnx
