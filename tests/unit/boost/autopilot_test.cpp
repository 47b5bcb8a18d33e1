/*
 * Drives the App through AppRig, a rig with a fake clock, process table, load, temperature and
 * power. It checks autopilot timing, user stops, heat pauses, idle auto-off, holding back of other
 * processes, and the full record one boost leaves in the log, the statistics and the learned data.
 * Each test advances time with tick (one second unless a duration is given) or ticks(n), then
 * reads App fields such as boostActive, boostAuto, busySince, hotSince, idleSince and heatPaused.
 * Learned counts and per-application preferences are written through the learn functions on the
 * rig's clock, before the ticks they are meant to affect.
 */
#include <gtest/gtest.h>

#include "learn/app_prefs.h"
#include "learn/learned.h"
#include "unit/app/app_rig.h"
#include "util/strings.h"

namespace {

using namespace std::chrono_literals;
using apprig::AppRig;

// PID of the target in every test here. The fixtures start other processes at 200, 300 and above,
// so they never collide with it.
constexpr uint32_t kTarget = 100;
// The whole log line expected when autopilot starts a boost in the default rig.
constexpr const char* kBoltAuto =
    "bolt Autopilot boosted Blender: High priority, full speed, power mode set to Best performance";

// Blender, seen working hard for the first time at the last tick.
void busyBlender(AppRig& rig, double cpu = 50) {
  // The first tick lets the rig see the process with no load. The load then shows at the second
  // tick, and that tick is where the busy count starts.
  rig.start(kTarget, "blender.exe");
  rig.tick();
  rig.load(kTarget, cpu);
  rig.tick();
}

// An automatic boost of Blender, started at the last tick.
void autoBoost(AppRig& rig) {
  busyBlender(rig);
  // Five more one-second ticks reach the default five-second wait. The ASSERTs stop the calling
  // test at once if the fixture itself did not boost.
  rig.ticks(5);
  ASSERT_TRUE(rig.a->boostActive);
  ASSERT_TRUE(rig.a->boostAuto);
}

TEST(AutopilotWait, BoostStartsAtTheTickWhenTheLearnedWaitHasPassed) {
  struct Case {
    bool learned;
    int boosts, skipped;
    util::Millis wait;
  } cases[] = {
      {false, 0, 0, 5000ms}, {true, 0, 0, 5000ms}, {true, 3, 0, 2000ms}, {true, 3, 1, 2000ms},
      {true, 1, 2, 20000ms}, {true, 4, 2, 5000ms}, {true, 3, 2, 20000ms},
  };
  // Each case gives learned boost and skip counts and the wait they should produce. With no
  // record, or a record with no boosts, the wait stays at the default 5 s. Three boosts shorten it
  // to 2 s, even with one skip. Two skips lengthen it to 20 s against 1 or 3 boosts, but against 4
  // boosts the wait stays at 5 s.
  for (const auto& c : cases) {
    AppRig rig;
    if (c.learned) {
      // The learned record is written before busyBlender so that the first busy tick already sees
      // it.
      learn::learnUpdate(rig.clock, "blender.exe", "Blender", [&](app::Learned& l) {
        l.Boosts = c.boosts;
        l.Skipped = c.skipped;
      });
    }
    busyBlender(rig);  // busy from here on
    // Half-second steps: every tick before the wait must leave the boost off, and the tick that
    // reaches exactly the wait must start it. For 2000 ms, the ticks at 500, 1000 and 1500 stay
    // off and the 2000 tick turns it on.
    for (auto elapsed = 500ms; elapsed < c.wait; elapsed += 500ms) {
      rig.tick(500ms);
      ASSERT_FALSE(rig.a->boostActive) << c.boosts << "/" << c.skipped << " at " << elapsed.count();
    }
    rig.tick(500ms);
    EXPECT_TRUE(rig.a->boostActive) << c.boosts << "/" << c.skipped;
    EXPECT_TRUE(rig.a->boostAuto);
  }
}

// A single tick without work drops busySince. So after 4.9 s of work, one idle second means the
// full 5 s must pass again.
TEST(AutopilotWait, ABreakInTheWorkStartsTheCountAgain) {
  AppRig rig;
  busyBlender(rig);
  rig.tick(4900ms);
  EXPECT_FALSE(rig.a->boostActive);
  rig.load(kTarget, 0);
  rig.tick();
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_FALSE(rig.a->busySince) << "not busy for one tick: the count is dropped";
  rig.load(kTarget, 50);
  // This busy tick is time zero of the new count. The 4 s tick plus one more one-second tick reach
  // 5 s.
  rig.tick();  // counting from here
  rig.tick(4000ms);
  EXPECT_FALSE(rig.a->boostActive);
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive);
}

// With autopilot off the count is not even kept (busySince stays empty), so turning autopilot on
// gives no credit for the 30 s already spent busy.
TEST(AutopilotWait, NothingStartsWithAutopilotOffOrWithoutATarget) {
  AppRig rig;
  app::withSettings([](app::Settings& s) { s.Autopilot = false; });
  busyBlender(rig);
  rig.ticks(30);
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_FALSE(rig.a->busySince);
  // Turned on: the count starts at the next busy tick.
  app::withSettings([](app::Settings& s) { s.Autopilot = true; });
  // The first busy tick after the switch only starts the count. Five ticks reach 4 s, and the
  // sixth reaches 5 s and boosts.
  rig.ticks(5);
  EXPECT_FALSE(rig.a->boostActive);
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive);
}

// After the user stops an automatic boost, autopilot holds off for 60 s plus the usual 5 s wait.
// The first 64 one-second ticks stay off and the 65th starts the boost.
TEST(AutopilotUserStop, NoAutomaticBoostUntil60sPlusTheWait) {
  AppRig rig;
  autoBoost(rig);
  rig.ticks(10);
  rig.a->toggleBoost();  // the user stops it after 10 s
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_EQ(rig.logTexts().front(), "power Boost off for Blender");
  // An automatic boost the user stops within 30 s counts as skipped in the learned data, which
  // later lengthens the wait.
  EXPECT_EQ(learn::learnedFor("blender.exe")->Skipped, 1) << "automatic, stopped within 30 s";
  for (int s = 1; s <= 64; ++s) {
    rig.tick();
    ASSERT_FALSE(rig.a->boostActive) << s << " s after the stop";
  }
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive) << "65 s after the stop";
}

// The hold after a user stop is kept as a busySince placed ahead of now. The 30 idle ticks neither
// count nor clear it, so the 65 s still run from the stop: 30 idle plus 34 busy ticks stay off,
// and the next tick starts the boost.
TEST(AutopilotUserStop, ABreakDuringTheHoldKeepsTheHold) {
  AppRig rig;
  autoBoost(rig);
  rig.a->toggleBoost();
  rig.load(kTarget, 0);
  rig.ticks(30);  // not busy: a start time ahead is neither counted nor cleared
  ASSERT_TRUE(rig.a->busySince);
  rig.load(kTarget, 50);
  rig.ticks(34);
  EXPECT_FALSE(rig.a->boostActive);
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive);
}

// A manual start right after the stop is not held back. It starts at once as a manual boost, so
// the log line lacks the Autopilot wording and boostAuto is false.
TEST(AutopilotUserStop, TheUserMayStartAgainAtOnce) {
  AppRig rig;
  autoBoost(rig);
  rig.a->toggleBoost();
  rig.a->toggleBoost();
  EXPECT_TRUE(rig.a->boostActive);
  EXPECT_FALSE(rig.a->boostAuto);
  EXPECT_EQ(rig.logTexts().front(),
            "bolt Boosted Blender: High priority, full speed, power mode set to Best performance");
}

// Fixture: an automatic boost already running, the temperature at the limit, and one tick taken,
// so hotSince is set at that tick. Tests count the ten seconds from there.
class HeatTest : public ::testing::Test {
 protected:
  HeatTest() {
    autoBoost(rig);
    hot(95);
    rig.tick();  // first tick at the limit
  }
  void hot(double c) { rig.temperature(c); }
  AppRig rig;
};

// Nine more ticks at the limit make nine seconds. One cooler reading clears hotSince, so the next
// hot spell needs ten full seconds again: ten ticks stay on and the eleventh pauses.
TEST_F(HeatTest, NineSecondsAtTheLimitThenCoolerIsNoPause) {
  rig.ticks(9);
  EXPECT_TRUE(rig.a->boostActive);
  hot(94);
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive);
  EXPECT_FALSE(rig.a->hotSince);
  // Hot again: the ten seconds count from the start.
  hot(95);
  rig.ticks(10);
  EXPECT_TRUE(rig.a->boostActive);
  rig.tick();
  EXPECT_FALSE(rig.a->boostActive);
}

// The reading may vary above the limit. A 96.4 reading at the tenth second still completes the
// count, and the log shows it as 96.
TEST_F(HeatTest, TenSecondsPauseUntil8DegreesBelowTheLimit) {
  rig.ticks(9);
  ASSERT_TRUE(rig.a->boostActive);
  hot(96.4);
  rig.tick();
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_TRUE(rig.a->heatPaused);
  EXPECT_EQ(rig.logTexts().front(), "flame Paused: the PC reached 96° – letting it cool down");
  // Cooler but not cool enough: still busy, still paused, nothing starts.
  for (double c : {94.0, 90.0, 88.0}) {
    hot(c);
    rig.ticks(10);
    EXPECT_TRUE(rig.a->heatPaused) << c;
    EXPECT_FALSE(rig.a->boostActive) << c;
    EXPECT_FALSE(rig.a->busySince) << c;
  }
  hot(87);
  rig.tick();
  EXPECT_FALSE(rig.a->heatPaused);
  EXPECT_EQ(rig.logTexts().front(), "snow Cooled down – Boost can turn on again");
  rig.ticks(4);
  EXPECT_FALSE(rig.a->boostActive);
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive) << "after the usual busy time";
}

// With no temperature reported there is nothing to hold the pause on, so it ends at the next tick.
TEST_F(HeatTest, APauseEndsWhenNoTemperatureIsReported) {
  rig.ticks(10);
  ASSERT_TRUE(rig.a->heatPaused);
  rig.noTemperature();
  rig.tick();
  EXPECT_FALSE(rig.a->heatPaused);
}

TEST_F(HeatTest, APerApplicationLimitCounts) {
  // 95 °C is below Blender's own limit of 100: no pause, however long.
  learn::setAppPref(rig.clock, "blender.exe", "", [](app::AppPrefs& p) { p.HeatLimit = 100; });
  rig.ticks(30);
  EXPECT_TRUE(rig.a->boostActive);
}

// Autopilot starts nothing while the reading is above the limit, but a manual toggle starts
// anyway. It clears a pause set here by hand, and the boost is still running after 60 hot seconds.
TEST(Heat, AManualBoostIsNeverPausedAndMayStartWhileHot) {
  AppRig rig;
  busyBlender(rig);
  rig.temperature(99);
  rig.ticks(20);
  EXPECT_FALSE(rig.a->boostActive) << "Autopilot starts nothing while hot";
  rig.a->heatPaused = true;
  rig.a->toggleBoost();
  EXPECT_TRUE(rig.a->boostActive);
  EXPECT_FALSE(rig.a->heatPaused) << "the user's start clears the pause";
  rig.ticks(60);
  EXPECT_TRUE(rig.a->boostActive);
}

TEST(IdleOff, ABoostEndsAfterTwoMinutesOfIdle) {
  struct Case {
    double cpu, gpu;
    bool ends;
  } cases[] = {
      {0, 0, true}, {3, 7, true}, {3.9, 7.9, true}, {3, 10, false}, {4, 0, false}, {0, 8, false},
  };
  // Idle means processor below 4 and graphics below 8 at the same time. The cases probe each
  // bound: 3.9/7.9 is idle, while 4/0, 0/8 and 3/10 are not.
  for (const auto& c : cases) {
    AppRig rig;
    busyBlender(rig);
    rig.a->toggleBoost();  // by hand: ends on idle all the same
    rig.load(kTarget, c.cpu, c.gpu);
    // The first tick at the new load starts idleSince. The next 119 keep the boost, and the tick
    // at 120 s ends it, even though the boost was started by hand.
    rig.tick();  // first tick at the new load
    rig.ticks(119);
    EXPECT_TRUE(rig.a->boostActive) << c.cpu << "/" << c.gpu;
    rig.tick();
    EXPECT_EQ(rig.a->boostActive, !c.ends) << c.cpu << "/" << c.gpu;
    if (c.ends) {
      EXPECT_EQ(rig.logTexts().front(), "moon Blender has been idle for 2 minutes – Boost off");
    }
  }
}

// One busy tick clears idleSince, so 100 idle seconds on each side of it never add up to two
// minutes.
TEST(IdleOff, WorkInBetweenStartsTheIdleCountAgain) {
  AppRig rig;
  busyBlender(rig);
  rig.a->toggleBoost();
  rig.load(kTarget, 0);
  rig.ticks(100);
  rig.load(kTarget, 50);
  rig.tick();
  EXPECT_FALSE(rig.a->idleSince);
  rig.load(kTarget, 0);
  rig.ticks(100);
  EXPECT_TRUE(rig.a->boostActive);
}

TEST(IdleOff, AutoOffOffGloballyOrForTheApplication) {
  // Turning off either the global AutoOff setting or the application's own AutoOff preference
  // keeps a manual boost running through 300 idle seconds.
  for (bool perApp : {false, true}) {
    AppRig rig;
    if (perApp)
      learn::setAppPref(rig.clock, "blender.exe", "", [](app::AppPrefs& p) { p.AutoOff = false; });
    else
      app::withSettings([](app::Settings& s) { s.AutoOff = false; });
    busyBlender(rig);
    rig.a->toggleBoost();
    rig.load(kTarget, 0);
    rig.ticks(300);
    EXPECT_TRUE(rig.a->boostActive) << perApp;
  }
}

// A boost with a busy background application and a helper running.
class HoldBackTest : public ::testing::Test {
 protected:
  // Process 200 is busy at 20 with a name that no helper list holds. Process 300 is idle, but its
  // name is calmed as a helper whatever its load. The boost is then started by hand on the target.
  HoldBackTest() {
    rig.start(200, "other.exe");
    rig.load(200, 20);
    rig.start(300, "onedrive.exe");
    busyBlender(rig);
    rig.a->toggleBoost();
    start = rig.a->now();
  }
  // These read the fake control's record of each process. touched looks for any recorded call that
  // begins with "set PID ", that is, any change made to that process.
  uint32_t priority(uint32_t pid) { return rig.control->procs[pid].priority; }
  os::Efficiency efficiency(uint32_t pid) { return rig.control->procs[pid].efficiency; }
  bool touched(uint32_t pid) {
    std::string prefix = "set " + std::to_string(pid) + " ";
    for (const auto& c : rig.control->calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }
  AppRig rig;
  util::MonoTime start;
};

// A boost sets the target to High with Efficiency off, the busy background process to Below normal
// with Efficiency on, and the helper to Idle with Efficiency on.
TEST_F(HoldBackTest, StartRaisesHoldsBackAndCalms) {
  EXPECT_EQ(priority(kTarget), os::kPriorityHigh);
  EXPECT_EQ(efficiency(kTarget), os::Efficiency::Off);
  EXPECT_EQ(priority(200), os::kPriorityBelowNormal);
  EXPECT_EQ(efficiency(200), os::Efficiency::On);
  EXPECT_EQ(priority(300), os::kPriorityIdle);
  EXPECT_EQ(efficiency(300), os::Efficiency::On);
}

// Children are told apart by parent PID and creation time. 101 and 102 start after the target
// (2000 against 1000). 103 names the target as parent but started earlier, so it is treated as an
// unrelated busy process.
TEST_F(HoldBackTest, ChildrenOfTheTargetAreRaisedOrLeftAlone) {
  rig.start(101, "blender.exe", 2000, kTarget);  // the same program: joins the group
  rig.start(102, "ffmpeg.exe", 2000, kTarget);   // another program: family, never held back
  rig.start(103, "ffmpeg.exe", 500, kTarget);    // older than its "parent": not family
  for (uint32_t pid : {101u, 102u, 103u}) rig.load(pid, 30);
  // Hold-back passes run three seconds apart. Two ticks after the start are too early; the third
  // tick runs the pass that raises 101 and holds back 103.
  rig.ticks(2);
  EXPECT_EQ(priority(101), os::kPriorityNormal) << "no pass within 3 s of the last";
  rig.tick();
  EXPECT_EQ(priority(101), os::kPriorityHigh) << "raised within 3 s";
  EXPECT_EQ(priority(103), os::kPriorityBelowNormal);
  // Ten more ticks give several more passes, and the child of another program is still never
  // touched.
  rig.ticks(10);
  EXPECT_FALSE(touched(102)) << "a descendant is neither raised nor held back";
  EXPECT_EQ(priority(102), os::kPriorityNormal);
}

// Bringing one process of a program group to the foreground releases every held-back process of
// that group. 400 and 401 go back to Normal with default Efficiency and leave heldBack.
TEST_F(HoldBackTest, TheApplicationInFrontIsGivenBackAndLeftAlone) {
  rig.start(400, "ollama.exe");
  rig.start(401, "ollama_llama_server.exe");
  rig.start(402, "ollama app.exe");
  rig.load(400, 20);
  rig.load(401, 20);
  rig.ticks(3);
  ASSERT_EQ(priority(400), os::kPriorityBelowNormal);
  ASSERT_EQ(priority(401), os::kPriorityBelowNormal);
  rig.control->foreground = 402;  // the user switches to Ollama's own window
  rig.ticks(3);
  for (uint32_t pid : {400u, 401u}) {
    EXPECT_EQ(priority(pid), os::kPriorityNormal) << pid;
    EXPECT_EQ(efficiency(pid), os::Efficiency::Default) << pid;
    EXPECT_FALSE(rig.a->booster.heldBack.count(pid)) << pid;
  }
  // Calls are cleared so that touched sees only what happens while the group stays in front.
  // Twelve ticks cover several passes.
  rig.control->calls.clear();
  rig.ticks(12);
  EXPECT_FALSE(touched(400) || touched(401)) << "left alone while in front";
  // A foreground of 0 means nothing is in front, and the next pass holds both processes back
  // again.
  rig.control->foreground = 0;
  rig.ticks(3);
  EXPECT_EQ(priority(400), os::kPriorityBelowNormal) << "held back again once behind";
}

// holdBackNow(false) respects the three-second spacing, so it does nothing two seconds after the
// last pass. holdBackNow(true) runs a pass at once and logs the name without its extension.
TEST_F(HoldBackTest, PassesAreThreeSecondsApartUnlessForced) {
  rig.start(500, "late.exe");
  rig.load(500, 20);
  rig.ticks(2);  // 500 is busy in the table now; the last pass was 2 s ago
  ASSERT_EQ(priority(500), os::kPriorityNormal);
  rig.a->holdBackNow(false);
  EXPECT_EQ(priority(500), os::kPriorityNormal) << "a second pass within 3 s does nothing";
  rig.a->holdBackNow(true);
  EXPECT_EQ(priority(500), os::kPriorityBelowNormal);
  EXPECT_EQ(rig.logTexts().front(), "tortoise Slowed busy background apps: late");
}

TEST_F(HoldBackTest, HelpersStayAloneWhenCalmingIsOffForTheApplication) {
  // Ending the boost restores the helper. With the application's PauseHelpers preference off, the
  // next boost leaves the helper at Normal but still holds back the busy process.
  rig.a->toggleBoost();
  ASSERT_EQ(priority(300), os::kPriorityNormal) << "restored at the end";
  learn::setAppPref(rig.clock, "blender.exe", "", [](app::AppPrefs& p) { p.PauseHelpers = false; });
  rig.a->toggleBoost();
  EXPECT_EQ(priority(300), os::kPriorityNormal);
  EXPECT_EQ(priority(200), os::kPriorityBelowNormal);
}

// Follows one automatic boost from start to stop, then a second, manual start. It checks every log
// line, the day's statistics, the graphics preference written for the target's path, the power
// record kept for a crash, keep-awake, the tray callback and the learned record.
TEST(BoostStory, EveryLineAndFigureOfABoost) {
  AppRig rig;
  // Two adapters with a graphics card in front: the graphics preference applies.
  rig.gpu->list = {{"Intel(R) UHD Graphics 770", 0x8086, "igpu", 128 << 20, 8ull << 30, false},
                   {"NVIDIA GeForce RTX 4070", 0x10DE, "dgpu", 12ull << 30, 8ull << 30, false}};
  rig.makeApp();
  const std::string path = "C:\\Program Files\\Blender Foundation\\Blender 4.2\\blender.exe";
  // The path is keyed by PID and creation time, and the file description supplies the display name
  // used in the log and the tray tip.
  rig.processes->paths[{kTarget, 1000}] = path;
  rig.processes->versions[path + "|FileDescription"] = "Blender";
  // Keep-awake is turned off for this application only. It shows up as the "Used your settings"
  // line and as zero held requests.
  learn::setAppPref(rig.clock, "blender.exe", "Blender", [](app::AppPrefs& p) { p.KeepAwake = false; });
  std::vector<std::string> tray;
  rig.a->trayUpdate = [&](bool on, const std::string& tip) {
    tray.push_back((on ? "on " : "off ") + tip);
  };
  rig.start(200, "other.exe");
  rig.load(200, 20);
  rig.start(300, "onedrive.exe");
  busyBlender(rig);
  rig.ticks(5);
  ASSERT_TRUE(rig.a->boostActive);

  EXPECT_EQ(rig.logTexts(), (std::vector<std::string>{
                                "gpu Set Blender to use the NVIDIA GeForce RTX 4070 from its next start",
                                "brain Used your settings for Blender: Keep awake off",
                                kBoltAuto,
                                "leaf Efficiency mode for: OneDrive",
                                "tortoise Slowed busy background apps: other",
                            }));
  app::Settings s = rig.settings();
  EXPECT_EQ(s.Stats.Day, "2027-01-15");
  EXPECT_EQ(s.Stats.Boosts, 1);
  EXPECT_EQ(s.Stats.AppsCalmed, 1);
  // BoostSeconds is still 0 while the boost runs; the seconds are added when it ends, 40 further
  // down.
  EXPECT_EQ(s.Stats.BoostSeconds, 0);
  // GPUPrefSet is keyed by the lower-cased path, while the fake's gpuPrefs holds the path as
  // given.
  EXPECT_EQ(s.GPUPrefSet.count(util::lower(path)), 1u);
  EXPECT_EQ(rig.power->gpuPrefs[path], "GpuPreference=2;");
  EXPECT_EQ(s.PowerRestore, "balanced-guid") << "kept so that a crash can be undone";
  EXPECT_EQ(rig.power->requestsHeld, 0) << "Blender's own setting: no keep-awake";
  EXPECT_EQ(tray, (std::vector<std::string>{"on Boosting Blender"}));
  EXPECT_EQ(rig.a->boostKey, "blender.exe");
  EXPECT_EQ(rig.a->boostName, "Blender");

  // Forty seconds of boost: longer than the 30 s that would count as skipped. The whole time
  // reaches both BoostSeconds and the learned Seconds.
  rig.ticks(40);
  rig.a->toggleBoost();
  EXPECT_EQ(rig.logTexts().front(), "power Boost off for Blender");
  s = rig.settings();
  EXPECT_EQ(s.Stats.BoostSeconds, 40);
  EXPECT_EQ(s.PowerRestore, "");
  EXPECT_EQ(rig.power->mode, "balanced");
  for (uint32_t pid : {kTarget, 200u, 300u})
    EXPECT_EQ(rig.control->procs[pid].priority, os::kPriorityNormal) << pid;
  EXPECT_EQ(tray, (std::vector<std::string>{"on Boosting Blender", "off "}));
  auto learned = learn::learnedFor("blender.exe");
  ASSERT_TRUE(learned);
  EXPECT_EQ(learned->Boosts, 1);
  EXPECT_EQ(learned->Manual, 0);
  EXPECT_EQ(learned->Skipped, 0) << "stopped after 40 s, not within 30";
  EXPECT_EQ(learned->Seconds, 40);
  EXPECT_EQ(learned->Hours[8], 1) << "started at 8 AM";
  EXPECT_EQ(learned->LastUsed, "2027-01-15");

  // The next boost writes no graphics preference again.
  rig.a->toggleBoost();
  // Counts log lines that begin with "gpu " across the whole log. There is still only one after
  // the second start, because GPUPrefSet already holds the path.
  int gpuLines = 0;
  for (const auto& line : rig.logTexts()) gpuLines += line.rfind("gpu ", 0) == 0;
  EXPECT_EQ(gpuLines, 1);
  EXPECT_EQ(rig.power->gpuPrefs.size(), 1u);
  EXPECT_EQ(rig.settings().Stats.Boosts, 2);
}

// Only the last case writes a preference. A single adapter, a main adapter that is integrated, the
// GPUPreference setting off, or no known path each leave both the fake's gpuPrefs and GPUPrefSet
// empty.
TEST(BoostStory, GraphicsPreferenceNeedsAChoiceOfAdaptersAndAPath) {
  struct Case {
    const char* what;
    std::vector<os::GpuAdapter> adapters;
    bool settingOn, pathKnown, written;
  } cases[] = {
      {"one adapter", {{"NVIDIA GeForce RTX 4070", 0x10DE, "dgpu", 12ull << 30, 0, false}}, true, true, false},
      {"main adapter integrated",
       {{"Intel(R) UHD Graphics 770", 0x8086, "a", 128 << 20, 0, false},
        {"AMD Radeon(TM) Graphics", 0x1002, "b", 512 << 20, 0, false}}, true, true, false},
      {"setting off",
       {{"Intel(R) UHD Graphics 770", 0x8086, "a", 128 << 20, 0, false},
        {"NVIDIA GeForce RTX 4070", 0x10DE, "b", 12ull << 30, 0, false}}, false, true, false},
      {"path unknown",
       {{"Intel(R) UHD Graphics 770", 0x8086, "a", 128 << 20, 0, false},
        {"NVIDIA GeForce RTX 4070", 0x10DE, "b", 12ull << 30, 0, false}}, true, false, false},
      {"all there",
       {{"Intel(R) UHD Graphics 770", 0x8086, "a", 128 << 20, 0, false},
        {"NVIDIA GeForce RTX 4070", 0x10DE, "b", 12ull << 30, 0, false}}, true, true, true},
  };
  for (const auto& c : cases) {
    AppRig rig;
    rig.gpu->list = c.adapters;
    rig.makeApp();
    app::withSettings([&](app::Settings& s) { s.GPUPreference = c.settingOn; });
    if (c.pathKnown) rig.processes->paths[{kTarget, 1000}] = "C:\\Blender\\blender.exe";
    busyBlender(rig);
    rig.a->toggleBoost();
    EXPECT_EQ(rig.power->gpuPrefs.size(), c.written ? 1u : 0u) << c.what;
    EXPECT_EQ(rig.settings().GPUPrefSet.size(), c.written ? 1u : 0u) << c.what;
  }
}

TEST(BoostStory, ATargetThatCannotBeRaisedStillBoostsAndSaysWhy) {
  AppRig rig;
  // refuses makes the fake reject the target's priority change. With nextChange reset the power
  // switch reports no change, so the log line carries only the priority reason and no power-mode
  // part.
  rig.control->refuses = {kTarget};
  rig.power->nextChange.reset();  // already at best performance
  busyBlender(rig);
  rig.a->toggleBoost();
  EXPECT_TRUE(rig.a->boostActive);
  EXPECT_EQ(rig.logTexts().front(),
            "bolt Boosted Blender: its priority couldn't be raised (it runs as administrator – "
            "restart Quorvane+ as administrator for that)");
  EXPECT_EQ(rig.power->requestsHeld, 1) << "keep-awake is on by default";
  EXPECT_EQ(learn::learnedFor("blender.exe")->Manual, 1);
  // Ending with an empty message writes no line but counts the time.
  size_t lines = rig.a->activity.size();
  rig.clock.advance(7s);
  // endBoost with an empty message adds no activity line but still counts the 7 s and releases
  // keep-awake. A second call, with the boost already off, adds nothing.
  rig.a->endBoost("", "");
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_EQ(rig.a->activity.size(), lines);
  EXPECT_EQ(rig.settings().Stats.BoostSeconds, 7);
  EXPECT_EQ(rig.power->requestsHeld, 0);
  // Ending again does nothing at all.
  rig.a->endBoost("gone", "power");
  EXPECT_EQ(rig.a->activity.size(), lines);
}

// Without a target, a toggle starts nothing, logs nothing and counts no boost.
TEST(BoostStory, NothingStartsWithoutATarget) {
  AppRig rig;
  rig.tick();
  rig.a->toggleBoost();
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_TRUE(rig.a->activity.empty());
  EXPECT_EQ(rig.settings().Stats.Boosts, 0);
}

// Boosts are counted on the day a boost starts and BoostSeconds on the day it ends. After 120 s
// across midnight, the statistics hold only the new day, with 120 seconds and zero boosts.
TEST(BoostStory, ABoostOverMidnightCountsItsSecondsForTheNewDay) {
  AppRig rig;
  busyBlender(rig);
  rig.clock.setWall(util::fromUnixSeconds(1800057540));  // 2027-01-15 23:59 (UTC)
  rig.a->toggleBoost();
  EXPECT_EQ(rig.settings().Stats.Day, "2027-01-15");
  EXPECT_EQ(rig.settings().Stats.Boosts, 1);
  rig.ticks(120);  // 00:01
  rig.a->toggleBoost();
  app::DayStats want;
  want.Day = "2027-01-16";
  want.BoostSeconds = 120;
  EXPECT_EQ(rig.settings().Stats, want);
}

TEST(BoostStory, WithoutProcessOrPowerControlABoostChangesNothing) {
  // Without process or power control, canBoost is false, yet autopilot still marks a boost active
  // and logs why the priority could not change. The Booster's tables stay empty, and the seconds
  // are still counted.
  AppRig rig(boosting::windowsNameTables(), /*withBoosting=*/false);
  EXPECT_FALSE(rig.a->canBoost());
  rig.start(200, "other.exe");
  rig.load(200, 20);
  busyBlender(rig);
  rig.ticks(5);
  ASSERT_TRUE(rig.a->boostActive);
  EXPECT_EQ(rig.logTexts(), (std::vector<std::string>{
                                "bolt Autopilot boosted Blender: its priority couldn't be raised "
                                "(this system offers no priorities)"}));
  EXPECT_TRUE(rig.a->booster.targetPIDs.empty() && rig.a->booster.heldBack.empty());
  rig.ticks(10);
  rig.a->toggleBoost();
  EXPECT_FALSE(rig.a->boostActive);
  EXPECT_EQ(rig.settings().Stats.BoostSeconds, 10);
}

TEST(LearnSample, CountsBusySamplesWithoutSaving) {
  AppRig rig;
  busyBlender(rig);
  rig.a->toggleBoost();
  std::string fileBefore;
  util::readFile(rig.store.filePath(), fileBefore);
  struct Step {
    double cpu, gpu;
  } steps[] = {{50, 0}, {20, 30}, {14, 30}, {5, 19}, {9, 20}, {60, 10}};
  // While boosting, each tick records a sample that depends on the load. 50/0 and 60/10 count as
  // CPU, 20/30 as Both, 14/30 and 9/20 as GPU, and 5/19 as nothing. The peaks follow the largest
  // readings. The file is read before and after to show that samples stay in memory.
  for (const auto& s : steps) {
    rig.load(kTarget, s.cpu, s.gpu);
    rig.tick();
  }
  auto l = learn::learnedFor("blender.exe");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->CPU, 2);   // 50/0 and 60/10
  EXPECT_EQ(l->Both, 1);  // 20/30
  EXPECT_EQ(l->GPU, 2);   // 14/30 and 9/20; 5/19 is no sample
  EXPECT_DOUBLE_EQ(l->PeakCPU, 60);
  EXPECT_DOUBLE_EQ(l->PeakGPU, 30);
  std::string fileAfter;
  util::readFile(rig.store.filePath(), fileAfter);
  EXPECT_EQ(fileAfter, fileBefore) << "samples reach the file with the next save";
}

}  // namespace
