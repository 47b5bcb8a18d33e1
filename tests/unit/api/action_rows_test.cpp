// The Boost tab's actions and the learning actions, through the program's own dispatcher.
#include <gtest/gtest.h>

#include "api/actions.h"
#include "settings/settings_json.h"
#include "learn/app_prefs.h"
#include "learn/learned.h"
#include "unit/app/app_rig.h"

namespace {

using util::json;

// Autopilot is switched off before the rig starts its processes, so only the tick rules and the
// actions under test move the target. ts.server.app points at the rig's app, so actions dispatched
// through ts.server act on it.
class ActionRowsTest : public ::testing::Test {
 protected:
  ActionRowsTest() {
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    ts.server.app = rig.a.get();
    rig.start(10, "firefox.exe");
    rig.start(11, "blender.exe");
    rig.tick();
    rig.load(10, 40);
    rig.load(11, 5);  // resting at first (a 3D app), then not busy: Firefox takes over
    rig.tick();
  }
  // Goes through api::action, which uses the program's full action table rather than one built for
  // the test.
  api::ActionReply act(const json& body) { return api::action(ts.server, body); }
  std::string targetKey() { return rig.a->target ? rig.a->target->Key : ""; }

  apprig::AppRig rig;
  apitest::TestServer ts;
};

// The log's newest line comes first, so front() holds the last action's message. The second
// toggle, sent with an extra "key", ends the boost of the boosted app rather than boosting the app
// named by the key.
TEST_F(ActionRowsTest, BoostToggleStartsAndEndsTheBoost) {
  auto r = act({{"action", "boost.toggle"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_TRUE(rig.a->boostActive);
  EXPECT_FALSE(rig.a->boostAuto);
  EXPECT_EQ(rig.logTexts().front(),
            "bolt Boosted Firefox: High priority, full speed, power mode set to Best performance");
  // Capital letters name no action.
  r = act({{"action", "Boost.Toggle"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Unknown action");
  EXPECT_TRUE(rig.a->boostActive);
  // Parameters it doesn't take are ignored.
  r = act({{"action", "boost.toggle"}, {"key", "blender.exe"}});
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_EQ(rig.logTexts().front(), "power Boost off for Firefox");
}

// Choosing an app marks the target manual, resets the workload to "unknown", and records one pick,
// with the app's name, in the learned data. The ticks afterwards keep the manual choice even
// though process 10 stays busier.
TEST_F(ActionRowsTest, TargetChooseMakesTheUsersPickTheTargetAndLearnsIt) {
  ASSERT_EQ(targetKey(), "firefox.exe");
  rig.a->workload = "cpu";
  auto r = act({{"action", "target.choose"}, {"key", "blender.exe"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(targetKey(), "blender.exe");
  EXPECT_EQ(rig.a->target->Name, "Blender");
  EXPECT_TRUE(rig.a->targetManual);
  EXPECT_EQ(rig.a->workload, "unknown");
  auto learned = learn::learnedFor("blender.exe");
  ASSERT_TRUE(learned);
  EXPECT_EQ(learned->Picked, 1);
  EXPECT_EQ(learned->Name, "Blender");
  EXPECT_EQ(learned->LastUsed, "2027-01-15");
  // The busier Firefox does not take the target back while the choice stands.
  rig.ticks(3);
  EXPECT_EQ(targetKey(), "blender.exe");

  // A key no application has changes nothing.
  r = act({{"action", "target.choose"}, {"key", "gone.exe"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(targetKey(), "blender.exe");
  EXPECT_TRUE(rig.a->targetManual);
  EXPECT_FALSE(learn::learnedFor("gone.exe"));

  // The empty key hands the choice back: the target stays until the next tick picks.
  r = act({{"action", "target.choose"}, {"key", ""}});
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(rig.a->targetManual);
  EXPECT_EQ(targetKey(), "blender.exe");
  // Dropping process 11's load lets the next tick pick process 10's busier app again.
  rig.load(11, 2);
  rig.tick();
  EXPECT_EQ(targetKey(), "firefox.exe");
}

// Words are folded to lower case, so "GPU" becomes gpu. Anything else, such as "disk", empty text,
// a number or null, still replies ok but leaves both the choice and the saved workload unchanged.
// "auto" sets the choice and removes the workload saved for the current target.
TEST_F(ActionRowsTest, WorkloadSetTakesOnlyTheFourWordsAndSavesThemForTheTarget) {
  struct Case {
    json value;
    const char* choice;  // afterwards
    const char* saved;   // the target's saved workload ("" none)
  } cases[] = {
      {"gpu", "gpu", "gpu"},     {"GPU", "gpu", "gpu"},   {"disk", "gpu", "gpu"},
      {"both", "both", "both"},  {"", "both", "both"},    {1, "both", "both"},
      {nullptr, "both", "both"}, {"cpu", "cpu", "cpu"},   {"auto", "auto", ""},
  };
  for (const auto& c : cases) {
    auto r = act({{"action", "workload.set"}, {"value", c.value}});
    EXPECT_TRUE(r.ok) << c.value.dump();
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(rig.a->workloadChoice, c.choice) << c.value.dump();
    auto prefs = learn::prefsFor("firefox.exe");
    EXPECT_EQ(prefs ? prefs->Workload : "", c.saved) << c.value.dump();
  }
  // Back to "auto", the only preference is gone and so is "prefs".
  EXPECT_FALSE(learn::learnedFor("firefox.exe")->Prefs);
}

// Learned data and startup apps are left as empty collections, restart records and routines are
// removed entirely, and the restart count is kept.
TEST_F(ActionRowsTest, LearnForgetEmptiesWhatWasLearned) {
  learn::learnUpdate(rig.clock, "firefox.exe", "Firefox", [](app::Learned& l) { l.Boosts = 4; });
  app::withSettings([](app::Settings& s) {
    s.StartupApps = std::map<std::string, app::StartupApp>{{"steam.exe", {"Steam", 2, 10}}};
    s.Restarts = std::vector<app::RestartRecord>{{"Jan 14, 9:05 AM", 40, std::nullopt, std::nullopt}};
    s.Routines = app::RoutineStore{};
    s.RestartCount = 5;
  });
  auto r = act({{"action", "learn.forget"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Autopilot forgot what it learned – it starts learning this PC again.");
  const app::Settings s = app::getSettings();
  ASSERT_TRUE(s.Learned);
  EXPECT_TRUE(s.Learned->empty());
  ASSERT_TRUE(s.StartupApps);
  EXPECT_TRUE(s.StartupApps->empty());
  EXPECT_FALSE(s.Restarts);
  EXPECT_FALSE(s.Routines);
  EXPECT_EQ(s.RestartCount, 5) << "the count of restarts stays";
}

// A key that names no app, is empty, or is not text still gets the same success message. It
// changes nothing and creates no learned entry.
TEST_F(ActionRowsTest, LearnResetAppDropsOnlyThatAppsPreferences) {
  learn::setAppPref(rig.clock, "firefox.exe", "Firefox", [](app::AppPrefs& p) { p.PowerMode = false; });
  learn::setAppPref(rig.clock, "blender.exe", "Blender", [](app::AppPrefs& p) { p.HeatLimit = 80; });
  for (json key : {json("nothing.exe"), json(""), json(nullptr), json(3)}) {
    auto r = act({{"action", "learn.resetApp"}, {"key", key}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Back to your usual settings for this app.");
    EXPECT_TRUE(learn::prefsFor("firefox.exe")) << key.dump();
    EXPECT_FALSE(learn::learnedFor("nothing.exe"));
  }
  auto r = act({{"action", "learn.resetApp"}, {"key", "firefox.exe"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "Back to your usual settings for this app.");
  EXPECT_FALSE(learn::prefsFor("firefox.exe"));
  EXPECT_TRUE(learn::learnedFor("firefox.exe")) << "what was learned stays";
  EXPECT_TRUE(learn::prefsFor("blender.exe"));
}

}  // namespace
