// Linux: reverse look-ups with getnameinfo (hosts file, DNS, as the system is set up).
#include "os/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include "os/ip_address.h"
#include "os/linux/resolver.h"
#include "os/resolver_wait.h"
#include "os/socket_address.h"

namespace os::lnx {
namespace {

// Builds an IPv4 or IPv6 socket address from a and asks getnameinfo for a host name only;
// NI_NAMEREQD makes the call fail instead of returning the address as text, so an empty result
// means no name was found.
std::string reverseName(const IPAddress& a) {
  sockaddr_storage ss;
  const int len = toSocketAddress<sockaddr_in, sockaddr_in6>(a, ss, AF_INET, AF_INET6);
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&ss), socklen_t(len), host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return "";
  return host;
}

class LinuxResolver final : public Resolver {
 public:
  // Hands the blocking look-up to nameOfWithin along with the caller's limit.
  std::string nameOf(const std::string& address, std::chrono::milliseconds limit) override {
    return nameOfWithin(address, limit, reverseName);
  }
};

}  // namespace

std::unique_ptr<Resolver> makeResolver() { return std::make_unique<LinuxResolver>(); }

}  // namespace os::lnx
