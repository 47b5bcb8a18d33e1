// The watch in the program: registered over an App, stepped by its tick, its calming ended
// by a boost and by quit, and shown on the Boost tab.
#include <gtest/gtest.h>

#include "api/boost_actions.h"
#include "api/restart_registration.h"
#include "api/server.h"
#include "api/state.h"
#include "fakes/fake_system_services.h"
#include "os/basics.h"
#include "unit/app/app_rig.h"

namespace {

using namespace std::chrono_literals;
using apprig::AppRig;

// Runs the startup watch inside a full App through the same boost and restart registrations the
// server uses, with 30 s of uptime so the start counts as fresh.
class RestartAppTest : public ::testing::Test {
 protected:
  // Two processes share the startup app's executable name. The fake reports kService as a system
  // service, and kGame is the one given load.
  static constexpr uint32_t kSteam = 100, kGame = 200, kService = 300;

  RestartAppTest() : server{rig.platform, "0123456789abcdef0123456789abcdef"} {
    rig.counters->up = 30s;
    // The platform takes ownership through reset; the raw pointer is kept only to set which pids
    // count as services.
    services = new fakes::FakeSystemServices;
    rig.platform.systemServices.reset(services);
    // Autopilot is off so no automatic boost interferes. The startup app is seen twice, which
    // makes it known and calmed from the first tick.
    app::withSettings([](app::Settings& s) {
      s.Autopilot = false;
      s.StartupApps.emplace();
      (*s.StartupApps)["steam.exe"] = app::StartupApp{"steam.exe", 2, 120};
    });
    rig.start(kSteam, "steam.exe");
    rig.start(kService, "steam.exe");
    services->services = {kService};
    rig.start(kGame, "game.exe");
    server.app = rig.a.get();
    server.subsystems = &mine;
    mine.add(api::boostRegistration(server));
    mine.add(api::restartRegistration(server));
    rig.a->subsystems = &mine;
    // Running the start steps is what starts the watch, so the registrations must be added and the
    // subsystems linked first.
    mine.runStartSteps();
  }

  uint32_t priority(uint32_t pid) { return rig.control->procs.at(pid).priority; }
  util::json restarts() { return api::state(server, "boost")["boost"]["autopilot"]["restarts"]; }

  AppRig rig;
  fakes::FakeSystemServices* services = nullptr;
  api::Server server;
  util::Subsystems mine;
};

TEST_F(RestartAppTest, TheTickCalmsAndTheBoostTabShowsIt) {
  ASSERT_TRUE(rig.a->restart && rig.a->restart->running());
  EXPECT_EQ(rig.logTexts().front(),
            std::string("brain ") + os::terms().system +
                " just started – calming 1 startup app it learned slow this PC down");
  rig.tick();
  EXPECT_EQ(priority(kSteam), os::kPriorityBelowNormal);
  EXPECT_EQ(priority(kService), os::kPriorityNormal) << "a service is never calmed";
  const util::json r = restarts();
  EXPECT_EQ(r["watching"], true);
  EXPECT_EQ(r["calmingNow"], (util::json{"steam"}));
  // Since shows the uptime: 30 s at the start plus the one tick.
  EXPECT_EQ(r["since"], "31 s");
  EXPECT_EQ(r["calms"], (util::json{"steam"}));
}

TEST_F(RestartAppTest, EveryTickCountsEvenAnEarlyOne) {
  rig.tick();
  // 30 % of the one core in every other 0.9 s: a skipped tick would count the next one's
  // rate for both.
  for (int i = 0; i < 10; ++i) {
    rig.load(kGame, i % 2 == 0 ? 30 : 0);
    rig.tick(900ms);
  }
  // Five loaded ticks of 0.9 s at 30 % give 135 percent-seconds.
  EXPECT_NEAR(rig.a->restart->cpu().at("game.exe"), 5 * 30 * 0.9, 0.5);
}

TEST_F(RestartAppTest, ABoostGivesBackWhatTheWatchCalmed) {
  rig.tick();
  ASSERT_EQ(priority(kSteam), os::kPriorityBelowNormal);
  rig.load(kGame, 60);
  rig.tick();
  // Starting a boost ends startup calming: the calmed process gets its normal priority and default
  // efficiency back.
  rig.a->toggleBoost();
  ASSERT_TRUE(rig.a->snapshot()->boostActive);
  EXPECT_EQ(priority(kSteam), os::kPriorityNormal);
  EXPECT_EQ(rig.control->procs.at(kSteam).efficiency, os::Efficiency::Default);
  rig.a->endBoost("", "");
  rig.tick();
  // After the boost ends, ticks keep the watch going but do not calm again.
  EXPECT_EQ(priority(kSteam), os::kPriorityNormal) << "not calmed again during this watch";
}

TEST_F(RestartAppTest, QuitGivesBackWhatTheWatchCalmed) {
  rig.tick();
  ASSERT_EQ(priority(kSteam), os::kPriorityBelowNormal);
  // The quit steps give back what the watch calmed, as a boost does.
  mine.runQuitSteps();
  EXPECT_EQ(priority(kSteam), os::kPriorityNormal);
  EXPECT_EQ(rig.control->procs.at(kSteam).efficiency, os::Efficiency::Default);
}

TEST(RestartAppLateTest, NoWatchElevenMinutesAfterTheStart) {
  AppRig rig;
  // 661 s is one second past the 11-minute limit, so running the start steps does not start a
  // watch.
  rig.counters->up = 661s;
  api::Server server{rig.platform, "0123456789abcdef0123456789abcdef"};
  server.app = rig.a.get();
  util::Subsystems mine;
  server.subsystems = &mine;
  mine.add(api::boostRegistration(server));
  mine.add(api::restartRegistration(server));
  mine.runStartSteps();
  EXPECT_FALSE(rig.a->restart->running());
  const util::json r = api::state(server, "boost")["boost"]["autopilot"]["restarts"];
  EXPECT_EQ(r["enabled"], true);
  EXPECT_FALSE(r.contains("watching"));
  // LastBoot stays 0 because only a started watch records the boot.
  EXPECT_EQ(rig.settings().LastBoot, 0);
}

}  // namespace
