// The IP-information service's replies, good and bad.
#include <gtest/gtest.h>

#include <string>

#include "network/ip_info.h"

namespace {

using network::infoFromReply;

TEST(IPInfo, ReadsTheKnownKeysInAnyCase) {
  // Keys match in any case, and an unknown key such as x is ignored.
  auto r = infoFromReply("203.0.113.9",
                         R"({"IP":"1.1.1.1","Hostname":"srv.example.","CITY":"Paris","region":"IDF",)"
                         R"("Country":"FR","org":"AS1 Example","LOC":"48.8534,2.3488","x":1})");
  EXPECT_EQ(r.IP, "203.0.113.9");  // the address asked for, never the reply's
  // The host name's trailing dot is kept as sent.
  EXPECT_EQ(r.Host, "srv.example.");
  EXPECT_EQ(r.City, "Paris");
  EXPECT_EQ(r.Region, "IDF");
  EXPECT_EQ(r.Country, "FR");
  EXPECT_EQ(r.Org, "AS1 Example");
  EXPECT_TRUE(r.HasLoc);
  EXPECT_DOUBLE_EQ(r.Lat, 48.8534);
  EXPECT_DOUBLE_EQ(r.Lon, 2.3488);
}

TEST(IPInfo, BadRepliesGiveTheAddressAlone) {
  // Unparsable text, non-object JSON, and an object whose known keys carry the wrong types all
  // give a ServerInfo holding only the address.
  const char* bodies[] = {"", "garbage", "[1,2]", "\"text\"", "null",
                          R"({"city": 5, "loc": [1, 2], "org": null})"};
  for (const char* body : bodies) {
    auto r = infoFromReply("203.0.113.9", body);
    EXPECT_EQ(r, network::ServerInfo{"203.0.113.9"}) << body;
  }
}

TEST(IPInfo, LocationNeedsTwoFiniteNumbersInRange) {
  // Latitude must lie within -90..90 and longitude within -180..180, ends included; surrounding
  // spaces are accepted, while NaN, infinity, the overflowing 1e400, one part or three parts are
  // refused.
  struct {
    const char* loc;
    bool ok;
  } cases[] = {
      {"48.8534,2.3488", true}, {"-90,180", true},  {" 1.5 , -2 ", true},
      {"NaN,1", false},         {"1,inf", false},   {"91,0", false},
      {"0,-180.5", false},      {"48.8534", false}, {"1,2,3", false},
      {"", false},              {"a,b", false},     {"1e400,0", false},
  };
  for (const auto& c : cases) {
    double lat = 0, lon = 0;
    EXPECT_EQ(network::parseLoc(c.loc, lat, lon), c.ok) << c.loc;
  }
  auto none = infoFromReply("203.0.113.9", R"({"city":"X"})");
  EXPECT_FALSE(none.HasLoc);
}

TEST(IPInfo, LongTextsAreCutWithoutBreakingCharacters) {
  // 191 one-byte letters and 20 two-byte ones make 231 bytes; the expected result is 191 + 4 × 2 =
  // 199 bytes, one under the limit.
  std::string org(191, 'a');
  for (int i = 0; i < 20; ++i) org += "é";  // two bytes each
  auto r = infoFromReply("203.0.113.9", R"({"org":")" + org + "\"}");
  EXPECT_LE(r.Org.size(), network::kInfoTextBytes);
  EXPECT_EQ(r.Org.size(), network::kInfoTextBytes - 1);  // the cut "é" is dropped whole
  EXPECT_EQ(r.Org.substr(0, 191), std::string(191, 'a'));
  EXPECT_EQ(r.Org.substr(191), "éééé");
}

TEST(IPInfo, HomeNeedsAValidAddress) {
  // The IPv4-mapped form comes back as plain IPv4.
  auto home = network::homeFromReply(R"({"ip":"::ffff:198.51.100.4","city":"Oslo","loc":"59.9,10.7"})");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->IP, "198.51.100.4");
  EXPECT_EQ(home->City, "Oslo");
  EXPECT_TRUE(home->HasLoc);
  // An invalid ip value or an unparsable body yields no home.
  EXPECT_FALSE(network::homeFromReply(R"({"ip":"not an address"})"));
  EXPECT_FALSE(network::homeFromReply("oops"));
}

}  // namespace
