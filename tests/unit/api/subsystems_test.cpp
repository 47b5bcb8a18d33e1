// A subsystem's registration is all it takes: its action, route, state section and tick
// step are reached through the action table, the router, the state document and the tick,
// and two owners of one name are refused before anything runs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "api/actions.h"
#include "api/boost_actions.h"
#include "api/router.h"
#include "api/state.h"
#include "settings/settings_store.h"
#include "start/subsystems.h"
#include "unit/api/test_server.h"
#include "unit/app/app_rig.h"
#include "unit/app/settings_samples.h"
#include "util/subsystem.h"

namespace {

using util::json;

util::Registration diskLike(std::vector<std::string>* calls) {
  util::Registration r;
  r.subsystem = "disk";
  r.actions["disk.scan"] = [calls](const json& body) {
    calls->push_back("scan " + body.value("drive", std::string()));
    return util::ActionResult{true, "Scanning"};
  };
  r.routes["/api/diskmap"] = [calls](const util::RouteRequest& q) {
    calls->push_back(q.method + " " + q.path + " " + (q.query.empty() ? "" : q.query[0].second));
    return util::RouteReply{200, "application/json", "{\"map\":1}"};
  };
  r.sections.push_back({"disk", "disk", [] { return json{{"drives", 2}}; }});
  r.tickSteps.push_back({"disk watch", util::Millis(5000), [calls] { calls->push_back("tick"); }});
  return r;
}

struct SubsystemsTest : ::testing::Test {
  settings_samples::TempFolder folder;
  app::SettingsStore store{folder.str()};
  apitest::TestServer ts{47813};
  util::Subsystems mine;
  std::vector<std::string> calls;

  SubsystemsTest() {
    app::useSettingsStore(&store);
    // The Boost tab's registration only: the disk-like one below must not meet the real disk.
    mine.add(api::boostRegistration(ts.server));
    ts.server.subsystems = &mine;
  }
  ~SubsystemsTest() override { app::useSettingsStore(nullptr); }

  api::HttpReply get(const std::string& target) {
    return api::handle(ts.server, {"GET", target, "127.0.0.1:47813", apitest::kToken, ""});
  }
};

TEST_F(SubsystemsTest, UnregisteredRoutesAndTabsAnswerAsBefore) {
  EXPECT_EQ(get("/api/diskmap?drive=C").body, "null\n");
  EXPECT_EQ(get("/api/icon").status, 404);
  const json doc = api::state(ts.server, "disk");
  EXPECT_FALSE(doc.contains("disk"));
  EXPECT_FALSE(doc.contains("boost"));
  EXPECT_EQ(api::action(ts.server, {{"action", "disk.scan"}}).message, "Unknown action");
}

TEST_F(SubsystemsTest, ARegistrationIsReachedThroughRouterStateAndActions) {
  mine.add(diskLike(&calls));

  api::HttpReply map = get("/api/diskmap?drive=C");
  EXPECT_EQ(map.status, 200);
  EXPECT_EQ(map.body, "{\"map\":1}");
  // Its route is behind the token like every other.
  EXPECT_EQ(api::handle(ts.server, {"GET", "/api/diskmap", "127.0.0.1:47813", "", ""}).status, 403);

  const json doc = api::state(ts.server, "disk");
  EXPECT_EQ(doc["disk"], (json{{"drives", 2}}));
  EXPECT_FALSE(doc.contains("boost"));
  // Other tabs still get the Boost tab's section.
  EXPECT_TRUE(api::state(ts.server, "boost").contains("boost"));

  api::ActionReply a = api::action(ts.server, {{"action", "disk.scan"}, {"drive", "D"}});
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.message, "Scanning");
  EXPECT_EQ(calls, (std::vector<std::string>{"GET /api/diskmap C", "scan D"}));
}

TEST_F(SubsystemsTest, TheTickRunsARegisteredStepOncePerPeriodAndTimesIt) {
  apprig::AppRig rig;
  mine.add(diskLike(&calls));
  rig.a->subsystems = &mine;
  rig.tick();  // the first tick runs every step
  rig.tick();  // a second later: not due again
  EXPECT_EQ(calls, std::vector<std::string>{"tick"});
  for (int i = 0; i < 5; ++i) rig.tick();
  EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick"}));

  std::vector<std::string> timed;
  for (const auto& t : rig.a->stepTimer.times()) timed.push_back(t.name);
  EXPECT_NE(std::find(timed.begin(), timed.end(), "autopilot"), timed.end());
}

TEST_F(SubsystemsTest, TwoOwnersOfOneNameAreRefusedAndTheFirstKeepsIt) {
  mine.add(diskLike(&calls));
  const size_t before = mine.size();
  struct Case {
    const char* what;
    std::function<void(util::Registration&)> fill;
  } cases[] = {
      {"action", [](util::Registration& r) { r.actions["disk.scan"] = nullptr; }},
      {"route", [](util::Registration& r) { r.routes["/api/diskmap"] = nullptr; }},
      {"section", [](util::Registration& r) { r.sections.push_back({"disk", "other", nullptr}); }},
      {"tab", [](util::Registration& r) { r.sections.push_back({"other", "disk", nullptr}); }},
      {"route outside /api/", [](util::Registration& r) { r.routes["/diskmap"] = nullptr; }},
  };
  for (const auto& c : cases) {
    util::Registration second;
    second.subsystem = "second";
    second.actions["second.only"] = nullptr;
    c.fill(second);
    EXPECT_THROW(mine.add(std::move(second)), std::logic_error) << c.what;
    // Nothing of the refused registration was kept.
    EXPECT_EQ(mine.action("second.only"), nullptr) << c.what;
  }
  EXPECT_EQ(mine.size(), before);
  EXPECT_TRUE(api::action(ts.server, {{"action", "disk.scan"}}).ok);
}

TEST_F(SubsystemsTest, TheProgramsListRegistersEachSubsystemOnce) {
  util::Subsystems list;
  start::registerSubsystems(list, ts.server);
  ts.server.subsystems = &list;
  // Each action the page posts has one owner in the program's list.
  for (const char* name : {"boost.toggle", "target.choose", "workload.set", "setting.set",
                           "learn.forget", "learn.resetApp", "app.quit", "app.close",
                           "app.restartAdmin", "app.openSettings", "app.bigWindow",
                           "app.toggleWidget", "app.widgetClose", "file.reveal"})
    EXPECT_NE(list.action(name), nullptr) << name;
  // The Boost section answers its own tab and any tab nobody claims.
  ASSERT_NE(list.sectionForTab("boost"), nullptr);
  EXPECT_EQ(list.sectionForTab("boost")->name, "boost");
  EXPECT_TRUE(api::state(ts.server, "Boost").contains("boost"));
  // A subsystem that claims one of them again is refused, and so is the list a second time.
  util::Registration again;
  again.subsystem = "again";
  again.actions["boost.toggle"] = nullptr;
  EXPECT_THROW(list.add(std::move(again)), std::logic_error);
  EXPECT_THROW(start::registerSubsystems(list, ts.server), std::logic_error);
}

}  // namespace
