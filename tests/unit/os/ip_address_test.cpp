// The one reader of addresses: strict about what it takes, canonical in what it writes.
#include <gtest/gtest.h>

#include "os/ip_address.h"

namespace {

struct Case {
  const char* text;
  const char* canonical;  // null: not an address
};

TEST(IPAddress, ReadsOnlyStrictFormsAndWritesCanonicalText) {
  const Case cases[] = {
      {"8.8.8.8", "8.8.8.8"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
      {"::", "::"},
      {"::1", "::1"},
      {"fe80:0:0:0:1::", "fe80::1:0:0:0"},  // the first of two equal zero runs
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
      {"::ffff:8.8.8.8", "8.8.8.8"},             // IPv4-mapped reads as IPv4
      {"::FFFF:10.0.0.1", "10.0.0.1"},
      {"::ffff:0808:0808", "8.8.8.8"},
      {"64:ff9b::1.2.3.4", "64:ff9b::102:304"},
      {"134744072", nullptr},  // a number is no address
      {"8.8.8", nullptr},
      {"10.1", nullptr},
      {"010.0.0.1", nullptr},  // no leading zeros
      {"1.2.3.256", nullptr},
      {"1.2.3.4.", nullptr},
      {" 1.2.3.4", nullptr},
      {"1.2.3.4 ", nullptr},
      {"0x8.8.8.8", nullptr},
      {"fe80::1%eth0", nullptr},  // no zones
      {"1::2::3", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7::8", nullptr},
      {"12345::1", nullptr},
      {"[2001:db8::1]", nullptr},
      {"", nullptr},
      {":", nullptr},
      {"::1.2.3", nullptr},
      {"1.2.3.4::", nullptr},
  };
  for (const Case& c : cases) {
    auto got = os::canonicalIP(c.text);
    if (c.canonical) {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(*got, c.canonical) << c.text;
      // Canonical text reads back as itself.
      EXPECT_EQ(os::canonicalIP(*got), *got) << c.text;
    } else {
      EXPECT_FALSE(got.has_value()) << c.text << " read as " << *got;
    }
  }
}

TEST(IPAddress, UnmappedTurnsOnlyMappedAddressesIntoIPv4) {
  auto mapped = os::parseIP("::ffff:203.0.113.9");
  ASSERT_TRUE(mapped && mapped->v6);
  os::IPAddress v4 = os::unmapped(*mapped);
  EXPECT_FALSE(v4.v6);
  EXPECT_EQ(v4, *os::parseIP("203.0.113.9"));
  auto plain = os::parseIP("::203.0.113.9");  // the old compatible form is not mapped
  ASSERT_TRUE(plain);
  EXPECT_TRUE(os::unmapped(*plain).v6);
}

}  // namespace
