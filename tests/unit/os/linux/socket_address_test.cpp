// Addresses as the system's socket addresses: the same bytes as the system's own
// conversion builds, and read back by the system as the same address.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstring>

#include "os/ip_address.h"
#include "os/socket_address.h"

namespace {

TEST(SocketAddress, MatchesTheSystemsOwnConversion) {
  struct Case {
    const char* text;
    bool v6;
  };
  for (const Case& c :
       {Case{"192.0.2.7", false}, Case{"0.0.0.0", false}, Case{"255.255.255.255", false},
        Case{"2001:db8::7", true}, Case{"::ffff:192.0.2.7", true}, Case{"fe80::1:2:3:4", true}}) {
    SCOPED_TRACE(c.text);
    auto a = os::parseIP(c.text);
    ASSERT_TRUE(a);
    sockaddr_storage ss;
    std::memset(&ss, 0xAB, sizeof ss);  // whatever was there is cleared
    const int len = os::toSocketAddress<sockaddr_in, sockaddr_in6>(*a, ss, AF_INET, AF_INET6);
    sockaddr_storage want{};
    if (c.v6) {
      auto* s6 = reinterpret_cast<sockaddr_in6*>(&want);
      s6->sin6_family = AF_INET6;
      ASSERT_EQ(::inet_pton(AF_INET6, c.text, &s6->sin6_addr), 1);
      EXPECT_EQ(len, int(sizeof(sockaddr_in6)));
    } else {
      auto* s4 = reinterpret_cast<sockaddr_in*>(&want);
      s4->sin_family = AF_INET;
      ASSERT_EQ(::inet_pton(AF_INET, c.text, &s4->sin_addr), 1);
      EXPECT_EQ(len, int(sizeof(sockaddr_in)));
    }
    EXPECT_EQ(std::memcmp(&ss, &want, sizeof ss), 0);
    char host[NI_MAXHOST];
    ASSERT_EQ(::getnameinfo(reinterpret_cast<sockaddr*>(&ss), socklen_t(len), host, sizeof host,
                            nullptr, 0, NI_NUMERICHOST),
              0);
    EXPECT_EQ(os::canonicalIP(host), os::canonicalIP(c.text));
  }
}

}  // namespace
