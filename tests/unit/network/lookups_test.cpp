// Host names and address information: looked up once per address, in the background, at
// most four at a time, through the service at the address of the settings.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "unit/network/network_rig.h"
#include "util/strings.h"

namespace {

using nettest::Rig;

// Polls every 10 ms up to 3000 times, about 30 seconds, then checks once more, so a stuck
// background task fails the test instead of hanging it.
template <class Pred>
bool eventually(Pred p) {
  for (int i = 0; i < 3000; ++i) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return p();
}

TEST(Lookups, AtMostFourAtOnceAndEachAddressOnce) {
  Rig rig;
  // Holding the fake resolver parks each lookup inside it, so concurrent lookups can pile up to
  // the limit.
  rig.resolver.hold();
  // Thirty-six requests for twelve distinct addresses, each expected to be resolved once.
  for (int round = 0; round < 3; ++round)
    for (int i = 1; i <= 12; ++i) rig.net.lookupHost("203.0.113." + std::to_string(i));
  ASSERT_TRUE(rig.resolver.waitInside(4));
  rig.resolver.release();
  ASSERT_TRUE(eventually([&] { return rig.resolver.asked().size() == 12u; }));
  // Both the resolver's own peak and the monitor's counter stop at four.
  EXPECT_EQ(rig.resolver.most(), 4);
  EXPECT_EQ(rig.net.mostLookupsAtOnce(), 4u);
}

TEST(Lookups, InfoIsAskedOnlyForPublicAddressesInCanonicalForm) {
  Rig rig;
  rig.settings.with([](app::Settings& s) { s.IPInfoURL = "http://127.0.0.1:9/base/"; });
  // Request URLs are the configured base followed by the address and /json.
  rig.http.replies["http://127.0.0.1:9/base/203.0.113.9/json"] =
      fakes::FakeHttp::json(R"({"city":"Paris","loc":"48.8534,2.3488","hostname":"srv.example"})");
  // A 429 reply counts as a failure even though its body has a city and a location.
  rig.http.replies["http://127.0.0.1:9/base/198.51.100.7/json"] =
      fakes::FakeHttp::json(R"({"error":"rate limited","city":"Wrongville","loc":"1,1"})", 429);
  for (const char* a : {"::ffff:203.0.113.9", "203.0.113.9", "10.0.0.1", "127.0.0.1", "::1",
                        "not an address", "198.51.100.7", "2001:db8::1"})
    rig.net.lookupInfo(a);
  ASSERT_TRUE(eventually([&] { return rig.net.infoOf("2001:db8::1").has_value() &&
                                      rig.net.infoOf("203.0.113.9").has_value() &&
                                      rig.net.infoOf("198.51.100.7").has_value(); }));
  auto requests = rig.http.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& q : requests) {
    EXPECT_EQ(q.method, "GET");
    // Each request reads at most 64 KiB, waits up to six seconds and carries no authorization
    // header.
    EXPECT_LE(q.maxBytes, 64u * 1024u);
    EXPECT_EQ(q.deadline, std::chrono::milliseconds(6000));
    for (const auto& [name, value] : q.headers) EXPECT_NE(util::lower(name), "authorization");
  }
  auto paris = rig.net.infoOf("203.0.113.9");
  EXPECT_EQ(paris->City, "Paris");
  EXPECT_TRUE(paris->HasLoc);
  // A refused or failed request leaves the address alone, and it is never asked again.
  EXPECT_EQ(*rig.net.infoOf("198.51.100.7"), network::ServerInfo{"198.51.100.7"});
  EXPECT_EQ(*rig.net.infoOf("2001:db8::1"), network::ServerInfo{"2001:db8::1"});
  rig.net.lookupInfo("2001:db8::1");
  EXPECT_EQ(rig.http.requests().size(), 3u);
}

TEST(Lookups, ASettingThatIsNoWebAddressFallsBackToTheDefault) {
  Rig rig;
  // A non-web scheme placed straight into memory, bypassing the JSON loader, still falls back at
  // request time.
  rig.settings.with([](app::Settings& s) { s.IPInfoURL = "file:///etc"; });
  rig.net.lookupInfo("203.0.113.9");
  ASSERT_TRUE(eventually([&] { return rig.net.infoOf("203.0.113.9").has_value(); }));
  ASSERT_EQ(rig.http.requests().size(), 1u);
  EXPECT_EQ(rig.http.requests()[0].url, "https://ipinfo.io/203.0.113.9/json");
}

TEST(Lookups, HomeIsFetchedOnDemandAndRetriedAfterFiveMinutes) {
  Rig rig;
  rig.settings.with([](app::Settings& s) { s.IPInfoURL = "http://127.0.0.1:9"; });
  // The first call returns nothing and starts a background fetch, which fails because no reply is
  // set.
  EXPECT_FALSE(rig.net.homeInfo());
  ASSERT_TRUE(eventually([&] { return rig.http.requests().size() == 1u; }));
  EXPECT_EQ(rig.http.requests()[0].url, "http://127.0.0.1:9/json");
  EXPECT_FALSE(rig.net.homeInfo());  // failed, and too soon to ask again
  // Fifty real milliseconds pass without a retry; only the fake clock governs the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rig.http.requests().size(), 1u);

  rig.http.replies["http://127.0.0.1:9/json"] =
      fakes::FakeHttp::json(R"({"ip":"198.51.100.4","city":"Oslo","loc":"59.9,10.7"})");
  // Exactly five minutes on the fake clock makes the next call start a second fetch, and that call
  // still answers empty until the fetch lands.
  rig.clock.advance(std::chrono::minutes(5));
  EXPECT_FALSE(rig.net.homeInfo());
  ASSERT_TRUE(eventually([&] { return rig.net.homeInfo().has_value(); }));
  EXPECT_EQ(rig.net.homeInfo()->City, "Oslo");
  EXPECT_EQ(rig.http.requests().size(), 2u);
}

}  // namespace
