// The Boost status as the App record keeps it: the warning and bottleneck set by the tick,
// the "right now" list over the Booster's real state, the workload line, idle memory users.
#include <gtest/gtest.h>

#include "learn/app_prefs.h"
#include "os/basics.h"
#include "unit/app/app_rig.h"

namespace {

using namespace std::chrono_literals;
using apprig::AppRig;
using boosting::NowItem;

constexpr uint64_t GiB = uint64_t(1) << 30;

// Sets the next counters reading to a 16 GiB machine at the given percent load. For example, 92
// leaves 16 GiB × 8 / 100 available. memoryOk marks the reading as usable.
void memoryLoad(AppRig& rig, uint32_t load) {
  rig.counters->next.memoryOk = true;
  rig.counters->next.memory.TotalPhys = 16 * GiB;
  rig.counters->next.memory.AvailPhys = 16 * GiB * (100 - load) / 100;
  rig.counters->next.memory.MemoryLoad = load;
}

// The platform's word for the system, so the expected warning text holds on either platform.
std::string platformSystem() { return os::terms().system; }

TEST(BoostStatusTick, WarnsOfFullMemoryWithAiAdviceForAnAiTarget) {
  struct Case {
    uint32_t load;
    const char* program;  // the target
    bool warns, aiAdvice;
  } cases[] = {
      {91, "ollama.exe", false, false},
      {92, "ollama.exe", true, true},
      {92, "notepad.exe", true, false},
  };
  // The warning starts at a 92 % memory load, not 91. The smaller-model advice is added only when
  // the target is an AI program.
  for (const auto& c : cases) {
    AppRig rig;
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    rig.start(10, c.program);
    rig.load(10, 50);
    memoryLoad(rig, c.load);
    // Two ticks: the first sees the process and the second its load, which makes it the target.
    rig.ticks(2);
    ASSERT_TRUE(rig.a->target) << c.program;
    if (!c.warns) {
      EXPECT_FALSE(rig.a->warning) << c.load;
      continue;
    }
    ASSERT_TRUE(rig.a->warning) << c.load;
    EXPECT_EQ(rig.a->warning->Title, "Memory is almost full");
    EXPECT_EQ(rig.a->warning->Detail,
              platformSystem() +
                  " is using the disk as extra memory, which slows everything down. Close apps "
                  "you're not using" +
                  (c.aiAdvice ? ", or use a smaller AI model." : "."));
  }
}

TEST(BoostStatusTick, BottleneckFollowsTheGlobalHeatLimit) {
  // With the limit at 95, the heat bottleneck appears at 92 and not at 91.9. Without a
  // temperature, a 90 % memory load names memory and a 20 % load names nothing.
  AppRig rig;
  app::withSettings([](app::Settings& s) { s.HeatLimitC = 95; });
  rig.temperature(91.9);
  rig.tick();
  EXPECT_EQ(rig.a->bottleneck, "");
  rig.temperature(92);
  rig.tick();
  EXPECT_EQ(rig.a->bottleneck, "heat");
  rig.noTemperature();
  memoryLoad(rig, 90);
  rig.tick();
  EXPECT_EQ(rig.a->bottleneck, "memory");
  memoryLoad(rig, 20);
  rig.tick();
  EXPECT_EQ(rig.a->bottleneck, "");
}

// Firefox boosted by hand, with a helper calmed and a busy background app held back.
class BoostingRig : public ::testing::Test {
 protected:
  static constexpr uint32_t kBrowser = 100, kBusy = 200, kHelper = 300;
  // The helper and the busy process start before the browser. After two ticks the browser at 60 is
  // the target, backup at 8 is held back, and the boost is started by hand.
  BoostingRig() {
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    rig.start(kHelper, "onedrive.exe");
    rig.start(kBusy, "backup.exe");
    rig.start(kBrowser, "firefox.exe");
    rig.tick();
    rig.load(kBrowser, 60);
    rig.load(kBusy, 8);
    rig.tick();
    rig.a->toggleBoost();
  }
  std::vector<NowItem> now() {
    // nowItems is called under the App's mutex, which the test takes itself.
    std::lock_guard lock(rig.a->mu);
    return rig.a->nowItems();
  }
  AppRig rig;
};

// Each line reflects what the Booster holds: the target's priority, one held-back name, the calmed
// helper, the power mode, keep-awake and the idle auto-off rule.
TEST_F(BoostingRig, NowListReadsTheBoostersState) {
  EXPECT_EQ(now(), (std::vector<NowItem>{
                       {"bolt", "Firefox has High priority and runs at full speed (no Efficiency mode)"},
                       {"tortoise", "1 busy background app slowed: backup"},
                       {"leaf", "Efficiency mode for OneDrive"},
                       {"gauge", "Power mode: Best performance"},
                       {"sun", "Keeping the PC awake"},
                       {"moon", "Turns off by itself after 2 minutes of idle"},
                   }));
}

TEST_F(BoostingRig, IdleCountdownAndTheAppsOwnAutoOff) {
  rig.load(kBrowser, 1);
  // After 75 s of idle, 45 s of the 120 remain. After 0.9 s more, 44.1 s remain and the line still
  // reads 0:45, so the remaining time is rounded up to whole seconds.
  rig.tick();      // idle from here
  rig.tick(75s);   // 75 s later
  auto items = now();
  EXPECT_EQ(items.back(), (NowItem{"moon", "Firefox is idle – Boost turns off in 0:45"}));
  rig.clock.advance(900ms);
  EXPECT_EQ(now().back(), (NowItem{"moon", "Firefox is idle – Boost turns off in 0:45"}));

  // The application's own choice is what the boost does, so it is what the line says.
  learn::setAppPref(rig.clock, "firefox.exe", "Firefox", [](app::AppPrefs& p) { p.AutoOff = false; });
  for (const auto& item : now()) EXPECT_NE(item.Icon, "moon") << item.Text;
}

TEST_F(BoostingRig, WithoutTheBoostOneLineThenTheBottleneck) {
  // Without a boost there is a single pause line while autopilot is off. With autopilot on, the
  // watching line comes first, followed by a line for the bottleneck named in the field, which is
  // set here by hand.
  rig.a->toggleBoost();
  EXPECT_EQ(now(), (std::vector<NowItem>{{"pause",
                                          "Autopilot is off. Use the Boost button, or turn "
                                          "Autopilot on in Settings."}}));
  app::withSettings([](app::Settings& s) { s.Autopilot = true; });
  rig.a->bottleneck = "disk";
  EXPECT_EQ(now(), (std::vector<NowItem>{
                       {"eye", "Nothing to do. Watching for an app that works hard for 5 seconds – "
                               "then it boosts it, no password needed."},
                       {"disk", "Slowest part right now: the disk is fully busy."}}));
}

// runsOnText is empty until there is a target. Graphics load alone reads as a GPU workload, and
// setWorkloadChoice overrides that and marks it as the user's choice.
TEST(RunsOnApp, EmptyWithoutATargetThenKindAndWorkload) {
  AppRig rig;
  app::withSettings([](app::Settings& s) { s.Autopilot = false; });
  EXPECT_EQ(rig.a->runsOnText(), "");
  rig.start(10, "ollama.exe");
  rig.tick();
  rig.load(10, 0, 60);
  rig.tick();
  ASSERT_TRUE(rig.a->target);
  EXPECT_EQ(rig.a->runsOnText(), "AI app on the GPU");
  ASSERT_TRUE(rig.a->setWorkloadChoice("cpu"));
  EXPECT_EQ(rig.a->runsOnText(), "AI app on the CPU (set by you)");
}

// An idle memory user needs at least 1 GiB and processor and graphics below 1, and it must not be
// the target or one of the processes 14 and 15. Six qualify, and the five largest are listed,
// largest first; b.exe at one byte over 2 GiB ranks above a.exe.
TEST(IdleHogs, LargeIdleApplicationsButNotTheTargetOrOllama) {
  AppRig rig;
  app::withSettings([](app::Settings& s) { s.Autopilot = false; });
  struct Proc {
    uint32_t pid;
    const char* name;
    uint64_t mem;
    double cpu, gpu;
  } procs[] = {
      {10, "blender.exe", 6 * GiB, 50, 0},         // the target
      {11, "chrome.exe", 3 * GiB, 0, 0},
      {12, "teams.exe", GiB, 0.5, 0.5},            // exactly 1 GiB counts
      {13, "small.exe", GiB - 1, 0, 0},            // a byte less does not
      {14, "ollama.exe", 8 * GiB, 0, 0},           // never offered
      {15, "ollama_llama_server.exe", 4 * GiB, 0, 0},
      {16, "busy.exe", 5 * GiB, 1, 0},             // 1 % processor is not idle
      {17, "render.exe", 5 * GiB, 0, 1},           // 1 % graphics is not idle
      {18, "a.exe", 2 * GiB, 0, 0},
      {19, "b.exe", 2 * GiB + 1, 0, 0},
      {20, "c.exe", 4 * GiB, 0, 0},
      {21, "e.exe", 10 * GiB, 0, 0},
  };
  for (const auto& p : procs) rig.start(p.pid, p.name);
  rig.tick();
  for (const auto& p : procs) {
    rig.memory(p.pid, p.mem);
    rig.load(p.pid, p.cpu, p.gpu);
  }
  rig.ticks(2);
  ASSERT_TRUE(rig.a->target);
  ASSERT_EQ(rig.a->target->Key, "blender.exe");
  auto hogs = [&] {
    std::lock_guard lock(rig.a->mu);
    std::vector<std::string> keys;
    // Each entry is shown as Key=Name, where the Name is the key without its extension,
    // capitalised.
    for (const auto& g : rig.a->idleHogs()) keys.push_back(g.Key + "=" + g.Name);
    return keys;
  };
  // Six qualify; the five largest are shown, each named.
  EXPECT_EQ(hogs(), (std::vector<std::string>{"e.exe=E", "c.exe=C", "chrome.exe=Chrome",
                                              "b.exe=B", "a.exe=A"}));
  // Stopping the largest lets the sixth, the one at exactly 1 GiB, into the list.
  rig.stop(21);
  rig.tick();
  EXPECT_EQ(hogs(), (std::vector<std::string>{"c.exe=C", "chrome.exe=Chrome", "b.exe=B",
                                              "a.exe=A", "teams.exe=Teams"}));
}

}  // namespace
