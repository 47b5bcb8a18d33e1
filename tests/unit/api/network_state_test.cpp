// The Network tab's section and the inspector's route, through the router as the page
// asks them: keys, the 80-application cut, icons, escaping and null for a gone app.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/network_registration.h"
#include "api/router.h"
#include "settings/settings_store.h"
#include "unit/api/test_server.h"
#include "unit/network/network_rig.h"

namespace {

using fakes::FakeConnections;
using util::json;

struct NetworkStateTest : ::testing::Test {
  nettest::Rig rig;
  apitest::TestServer ts{47815};
  util::Subsystems mine;
  // The rig's monitor, not owned: the test keeps the rig alive.
  std::shared_ptr<network::NetworkMonitor> net{&rig.net, [](network::NetworkMonitor*) {}};

  NetworkStateTest() {
    app::useSettingsStore(&rig.settings);
    ts.server.subsystems = &mine;
    util::Registration r = api::networkRegistration(ts.server, net);
    r.startSteps.clear();  // the loop stays off: the test updates by hand
    mine.add(std::move(r));
  }
  ~NetworkStateTest() override { app::useSettingsStore(nullptr); }

  json get(const std::string& target, std::string* raw = nullptr) {
    api::HttpReply r = api::handle(ts.server, {"GET", target, "127.0.0.1:47815", apitest::kToken, ""});
    EXPECT_EQ(r.status, 200) << target;
    if (raw) *raw = r.body;
    return json::parse(r.body);
  }
};

TEST_F(NetworkStateTest, SectionBeforeTheFirstUpdateIsEmptyButComplete) {
  json n = get("/api/state?tab=network")["network"];
  for (const char* key : {"down", "up", "history", "apps", "blocked", "alerts", "newApps",
                          "rawConns", "updates"})
    EXPECT_TRUE(n.contains(key)) << key;
  EXPECT_EQ(n["updates"], 0);
  EXPECT_TRUE(n["apps"].empty());
  EXPECT_EQ(n["alerts"], true);
  EXPECT_EQ(n["canBlock"], true);  // as the monitor's system says
}

TEST_F(NetworkStateTest, ListsAtMostEightyAppsWithTheirIconsAndFiles) {
  rig.settings.with([](app::Settings& s) { s.FirstRunDone = true; });
  for (uint32_t pid = 1; pid <= 90; ++pid) {
    rig.addProc(pid, "app" + std::to_string(pid), "/opt/app" + std::to_string(pid) + "/run me");
    rig.tables.tcp4.push_back(FakeConnections::tcp(pid, "203.0.113.9"));
  }
  rig.net.update();
  json n = get("/api/state?tab=network")["network"];
  ASSERT_EQ(n["apps"].size(), 80u);
  const json& first = n["apps"][0];
  EXPECT_EQ(first["file"], "run me");
  EXPECT_EQ(first["icon"], "/api/icon?t=" + apitest::kToken + "&path=%2Fopt%2Fapp1%2Frun+me");
  EXPECT_EQ(first["count"], 1);
  EXPECT_EQ(first["servers"], 1);
  EXPECT_EQ(n["rawConns"], 90);
  EXPECT_EQ(n["updates"], 1);
  EXPECT_EQ(n["newApps"].size(), 20u);
  EXPECT_EQ(n["newApps"][0]["time"], "8:00 AM");  // the manual clock's start, UTC
}

TEST_F(NetworkStateTest, InspectorAnswersDetailsOrNullAndEscapesPeerText) {
  rig.addProc(7, "<img src=x onerror=alert(1)>", "/opt/x/<b>");
  rig.tables.tcp4 = {FakeConnections::tcp(7, "203.0.113.9")};
  rig.net.update();
  std::string raw;
  json reply = get("/api/netapp?key=%2Fopt%2Fx%2F%3Cb%3E", &raw);
  ASSERT_TRUE(reply.is_object());
  EXPECT_EQ(reply["app"]["path"], "/opt/x/<b>");
  EXPECT_EQ(reply["app"]["conns"].size(), 1u);
  EXPECT_EQ(reply["app"]["conns"][0]["kind"], "internet");
  EXPECT_TRUE(reply.contains("home"));
  EXPECT_EQ(raw.find('<'), std::string::npos);  // only as \u003c
  EXPECT_TRUE(get("/api/netapp?key=%2Fopt%2Fgone").is_null());
  EXPECT_TRUE(get("/api/netapp").is_null());
}

}  // namespace
