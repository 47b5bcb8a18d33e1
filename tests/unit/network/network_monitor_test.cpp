// One update of the network monitor: rows grouped per application, what counts as a
// connection, the order of the list, the history, and applications going online.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "unit/network/network_rig.h"

namespace {

using fakes::FakeConnections;
using nettest::Rig;

// Linear search by key; returns null when absent, so callers assert before dereferencing.
const network::NetApp* find(const std::vector<network::NetApp>& apps, const std::string& key) {
  for (const auto& a : apps)
    if (a.Key == key) return &a;
  return nullptr;
}

TEST(NetworkMonitor, GroupsRowsPerApplicationAndFiltersWhatIsNoConnection) {
  Rig rig;
  // PIDs 10 and 11 share a file and form one application, keyed by the lower-cased path.
  rig.addProc(10, "Browser.exe", "C:\\Apps\\Browser.exe");
  rig.addProc(11, "Browser.exe", "C:\\Apps\\Browser.exe", 2000);
  // Without a path, mdns and System are keyed by their lower-cased names.
  rig.addProc(20, "mdns", "");
  rig.addProc(4, "System", "");
  rig.tables.tcp4 = {
      FakeConnections::tcp(10, "203.0.113.9"),
      FakeConnections::tcp(11, "203.0.113.9", "Closing", 80),
      FakeConnections::tcp(11, "198.51.100.7", "Closed"),
      FakeConnections::tcp(10, "192.168.1.10"),  // local, still counted
      FakeConnections::tcp(10, "127.0.0.1"),     // loopback: not counted
      FakeConnections::tcp(10, "0.0.0.0"),       // unspecified: not counted
      FakeConnections::tcp(10, "junk"),          // no address: not counted
      FakeConnections::tcp(99, "203.0.113.1"),   // no such process: dropped
      FakeConnections::tcp(0, "203.0.113.2"),    // no owner: dropped
      FakeConnections::listen(4, "TCP", 445),
  };
  rig.tables.tcp6 = {FakeConnections::tcp(10, "::1")};
  // Duplicate listening ports collapse and sort, giving 53 and 5353.
  rig.tables.udp = {FakeConnections::listen(20, "UDP", 5353), FakeConnections::listen(20, "UDP", 53),
                    FakeConnections::listen(20, "UDP", 5353)};
  rig.net.update();

  auto snap = rig.net.snapshot();
  // mdns is listed with a count of zero while it has listening ports.
  ASSERT_EQ(snap.apps.size(), 3u);
  const network::NetApp& browser = snap.apps[0];
  EXPECT_EQ(browser.Key, "c:\\apps\\browser.exe");
  EXPECT_EQ(browser.Path, "C:\\Apps\\Browser.exe");
  EXPECT_EQ(browser.PIDs, (std::vector<uint32_t>{10, 11}));
  EXPECT_EQ(browser.Count, 4);
  EXPECT_EQ(browser.Servers, 3);
  const network::NetApp* mdns = find(snap.apps, "mdns");
  ASSERT_TRUE(mdns);
  EXPECT_EQ(mdns->Count, 0);
  EXPECT_EQ(mdns->Listening, (std::vector<int>{53, 5353}));
  const network::NetApp* system = find(snap.apps, "system");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->Name, "Windows (System)");
  // Raw rows are all the rows fed before filtering: 10 IPv4, 1 IPv6 and 3 UDP make 14.
  EXPECT_EQ(rig.net.counts().rawConns, 14);
  EXPECT_EQ(rig.net.counts().updates, 1);
}

TEST(NetworkMonitor, SortsByCountThenNameAndDropsSilentApps) {
  Rig rig;
  rig.addProc(1, "zeta", "/usr/bin/zeta");
  rig.addProc(2, "alpha", "/usr/bin/alpha");
  rig.addProc(3, "busy", "/usr/bin/busy");
  rig.addProc(4, "quiet", "/usr/bin/quiet");
  // alpha and zeta tie at three rows each, busy has five, and quiet's only row is loopback.
  for (int i = 0; i < 3; ++i) {
    rig.tables.tcp4.push_back(FakeConnections::tcp(1, "203.0.113.9"));
    rig.tables.tcp4.push_back(FakeConnections::tcp(2, "203.0.113.9"));
  }
  for (int i = 0; i < 5; ++i) rig.tables.tcp4.push_back(FakeConnections::tcp(3, "203.0.113.9"));
  rig.tables.tcp4.push_back(FakeConnections::tcp(4, "127.0.0.1"));  // nothing that counts
  rig.net.update();
  auto apps = rig.net.snapshot().apps;
  ASSERT_EQ(apps.size(), 3u);
  // Higher count comes first, ties go in name order, and an app with nothing counted is dropped.
  EXPECT_EQ(apps[0].Key, "/usr/bin/busy");
  EXPECT_EQ(apps[1].Key, "/usr/bin/alpha");
  EXPECT_EQ(apps[2].Key, "/usr/bin/zeta");
}

TEST(NetworkMonitor, MarksApplicationsWithABlockRuleOfTheirPath) {
  Rig rig;
  rig.addProc(1, "a", "/opt/A/App");
  rig.addProc(2, "b", "/opt/B/App");
  rig.tables.tcp4 = {FakeConnections::tcp(1, "203.0.113.9"), FakeConnections::tcp(2, "203.0.113.9")};
  rig.settings.with([](app::Settings& s) {
    // The path match ignores case, and a server rule marks no app.
    s.Blocked = std::vector<app::BlockRule>{{"Quorvane - Block A", "A", "/OPT/A/APP", ""},
                                            {"Quorvane - Block 203.0.113.9", "x", "", "203.0.113.9"}};
  });
  rig.net.update();
  auto apps = rig.net.snapshot().apps;
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_TRUE(find(apps, "/opt/a/app")->Blocked);
  EXPECT_FALSE(find(apps, "/opt/b/app")->Blocked);
}

TEST(NetworkMonitor, HistoryKeepsTheLastThirtyRates) {
  Rig rig;
  for (int i = 1; i <= 31; ++i) {
    // Each point is expected to be the sum of the two rates, e.g. 31 + 1000 = 1031.
    rig.rates = {double(i), 1000.0};
    rig.net.update();
  }
  auto history = rig.net.snapshot().history;
  // Thirty-one updates against a cap of thirty leave exactly thirty points.
  ASSERT_EQ(history.size(), 30u);
  EXPECT_EQ(history.front(), 1002.0);  // the first update's value was dropped
  EXPECT_EQ(history.back(), 1031.0);
}

TEST(NetworkMonitor, FirstMinuteOfTheFirstRunLearnsSilently) {
  Rig rig;
  rig.addProc(1, "early", "/usr/bin/early");
  rig.tables.tcp4 = {FakeConnections::tcp(1, "203.0.113.9")};
  rig.net.update();
  // Within the first minute an app is learned as known, with no announcement or balloon.
  EXPECT_TRUE(rig.settings.get().KnownNetApps.at("/usr/bin/early"));
  EXPECT_FALSE(rig.settings.get().FirstRunDone);
  EXPECT_TRUE(rig.net.snapshot().newApps.empty());
  EXPECT_TRUE(rig.balloons.empty());

  // 61 seconds passes the one-minute learning window, which ends the first run.
  rig.clock.advance(std::chrono::seconds(61));
  rig.net.update();
  EXPECT_TRUE(rig.settings.get().FirstRunDone);
  EXPECT_TRUE(rig.net.snapshot().newApps.empty());  // known already: no announcement

  // Saved: a new store reading the same folder sees both.
  app::SettingsStore again(rig.folder.str());
  again.load();
  EXPECT_TRUE(again.get().FirstRunDone);
  EXPECT_TRUE(again.get().KnownNetApps.count("/usr/bin/early"));
}

TEST(NetworkMonitor, AnAppGoingOnlineIsAnnouncedOnceEver) {
  Rig rig;
  // Marking the first run done skips learning, so new apps are announced.
  rig.settings.with([](app::Settings& s) { s.FirstRunDone = true; });
  rig.addProc(1, "chat", "/usr/bin/chat");
  rig.addProc(2, "lan", "/usr/bin/lan");
  // A connecting row does not yet count as online, and a local peer never does.
  rig.tables.tcp4 = {FakeConnections::tcp(1, "203.0.113.9", "Connecting"),
                     FakeConnections::tcp(2, "192.168.1.10")};
  rig.net.update();
  EXPECT_TRUE(rig.net.snapshot().newApps.empty());  // not connected yet, and a local peer
  EXPECT_TRUE(rig.balloons.empty());

  rig.tables.tcp4[0].State = "Connected";
  rig.net.update();
  // Once connected to a public address, chat is announced with the globe icon and one balloon.
  auto fresh = rig.net.snapshot().newApps;
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[0].Text, "Chat");  // the display name
  EXPECT_EQ(fresh[0].Icon, "globe");
  ASSERT_EQ(rig.balloons.size(), 1u);
  EXPECT_EQ(rig.balloons[0].first, "New app online");
  EXPECT_EQ(rig.balloons[0].second, "Chat connected to the internet for the first time.");

  // The app stays in newApps on a later update, but no second balloon appears.
  rig.net.update();
  EXPECT_EQ(rig.net.snapshot().newApps.size(), 1u);
  EXPECT_EQ(rig.balloons.size(), 1u);
  // An app seen talking only to a local peer is never recorded as known.
  EXPECT_FALSE(rig.settings.get().KnownNetApps.count("/usr/bin/lan"));
}

TEST(NetworkMonitor, AlertsOffStillListsTheNewApp) {
  Rig rig;
  rig.settings.with([](app::Settings& s) {
    s.FirstRunDone = true;
    s.NetAlerts = false;
  });
  rig.addProc(1, "chat", "/usr/bin/chat");
  // A connected IPv6 row to a public address, written out field by field.
  rig.tables.tcp6 = {{1, "TCP", "2001:db8::5", 40000, "2001:db8::1", 443, "Connected"}};
  rig.net.update();
  EXPECT_EQ(rig.net.snapshot().newApps.size(), 1u);
  EXPECT_TRUE(rig.balloons.empty());
}

TEST(NetworkMonitor, DetailsSumTheProcessesAndSortConnectionsByHost) {
  Rig rig;
  rig.addProc(10, "chat", "/usr/bin/chat", 5000);
  rig.addProc(11, "chat", "/usr/bin/chat", 3000);
  // CPU sums to 1.5 + 2.0 = 3.5; memory takes 2^30 bytes from the first process and 2^29 from the
  // second, 1.5 GB in all.
  rig.procs[0].CPU = 1.5;
  rig.procs[0].PrivateWS = 1u << 30;
  rig.procs[1].CPU = 2.0;
  rig.procs[1].WorkingSet = 1u << 29;
  // Version strings are looked up by path and field name joined with a bar.
  rig.os.versions["/usr/bin/chat|CompanyName"] = "Chat Inc";
  rig.resolver.names["203.0.113.9"] = "b.example.";
  // This name has no trailing dot, so only b.example. exercises the stripping.
  rig.resolver.names["198.51.100.7"] = "a.example";
  rig.tables.tcp4 = {FakeConnections::tcp(10, "198.51.100.7"), FakeConnections::tcp(11, "192.168.1.10"),
                     FakeConnections::tcp(10, "203.0.113.9"), FakeConnections::tcp(11, "10.0.0.1")};
  rig.net.update();
  // Host names arrive in the background.
  for (int i = 0; i < 3000 && (rig.net.hostOf("203.0.113.9").empty() || rig.net.hostOf("198.51.100.7").empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(rig.net.hostOf("203.0.113.9"), "b.example");  // without the trailing dot

  auto d = rig.net.details("/usr/bin/chat");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Company, "Chat Inc");
  // A known path lets the app be blocked.
  EXPECT_TRUE(d->CanBlock);
  EXPECT_DOUBLE_EQ(d->CPU, 3.5);
  EXPECT_DOUBLE_EQ(d->MemoryGB, 1.5);
  ASSERT_EQ(d->Conns.size(), 4u);
  EXPECT_EQ(d->Conns[0].Host, "b.example");
  EXPECT_EQ(d->Conns[1].Host, "a.example");
  EXPECT_EQ(d->Conns[2].RemoteIP, "10.0.0.1");
  EXPECT_EQ(d->Conns[3].RemoteIP, "192.168.1.10");
  EXPECT_EQ(d->Conns[0].Kind, "internet");
  EXPECT_EQ(d->Conns[2].Kind, "local");
  // An unknown key gives no details.
  EXPECT_FALSE(rig.net.details("/usr/bin/other"));
}

TEST(NetworkMonitor, StartedTextIsMonthDayAndClock) {
  util::LocalTime t;
  t.month = 12;
  t.day = 17;
  t.hour = 0;
  t.minute = 5;
  // Month 12 prints as Dec and hour 0 as 12 AM; hour 21 below becomes 9 PM.
  EXPECT_EQ(network::startedText(t), "Dec 17, 12:05 AM");
  t.hour = 21;
  EXPECT_EQ(network::startedText(t), "Dec 17, 9:05 PM");
}

}  // namespace
