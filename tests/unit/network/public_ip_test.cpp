#include <gtest/gtest.h>

#include "network/public_ip.h"

namespace {

TEST(PublicIP, OnlyAddressesOnTheInternetArePublic) {
  struct {
    const char* text;
    bool isPublic;
  } cases[] = {
      {"8.8.8.8", true},          {"203.0.113.9", true},      {"198.51.100.7", true},
      {"2001:db8::1", true},      {"::ffff:8.8.8.8", true},   {"172.32.0.1", true},
      {"172.15.255.255", true},   {"10.0.0.1", false},        {"172.16.0.1", false},
      {"172.31.255.255", false},  {"192.168.1.10", false},    {"127.0.0.1", false},
      {"127.255.0.1", false},     {"0.0.0.0", false},         {"169.254.1.1", false},
      {"224.0.0.251", false},     {"239.255.255.250", false}, {"::1", false},
      {"::", false},              {"fc00::1", false},         {"fd12:3456::1", false},
      {"fe80::1", false},         {"febf::1", false},         {"ff02::fb", false},
      {"::ffff:10.0.0.1", false}, {"::ffff:127.0.0.1", false}, {"", false},
      {"example.com", false},     {"134744072", false},       {"008.8.8.8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(network::isPublicIP(c.text), c.isPublic) << c.text;
}

TEST(PublicIP, LoopbackOrUnspecified) {
  for (const char* yes : {"127.0.0.1", "0.0.0.0", "::1", "::", "::ffff:127.0.0.1"})
    EXPECT_TRUE(network::isLoopbackOrUnspecified(yes)) << yes;
  for (const char* no : {"10.0.0.1", "8.8.8.8", "fe80::1", "", "localhost"})
    EXPECT_FALSE(network::isLoopbackOrUnspecified(no)) << no;
}

}  // namespace
