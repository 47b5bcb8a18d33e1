/*
 * Tests the boost section the API builds from the app's snapshot, and the 12-hour clock text its
 * activity log uses. The fixture keeps Autopilot off and points a test server at the rig's app.
 * machine() rebuilds that app over a fixed 16 GiB memory reading and a chosen adapter list, so the
 * server must be repointed after each rebuild. The tests drive the app with starts, loads, memory
 * and ticks, then read one JSON object, checking its keys, the target, the ranked choices,
 * Autopilot's status, log and daily figures, shared memory, the settings shown and the warnings
 * and tips.
 */
#include "api/boost_state.h"

#include <gtest/gtest.h>

#include "learn/app_prefs.h"
#include "unit/app/app_rig.h"

namespace {

using namespace std::chrono_literals;
using util::json;

// 2^30 bytes, the unit behind every GB figure expected below.
constexpr uint64_t GiB = uint64_t(1) << 30;

// Collects an object's keys in iteration order; the JSON library keeps them sorted, so the
// expected lists are alphabetical.
std::vector<std::string> keysOf(const json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

class BoostStateTest : public ::testing::Test {
 protected:
  BoostStateTest() {
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    ts.server.app = rig.a.get();
  }
  // Rebuilds the record over 16 GiB of memory and the given adapters.
  void machine(std::vector<os::GpuAdapter> adapters) {
    rig.counters->next.memoryOk = true;
    rig.counters->next.memory.TotalPhys = 16 * GiB;
    rig.counters->next.memory.AvailPhys = 6 * GiB;
    rig.gpu->list = std::move(adapters);
    rig.makeApp();
    ts.server.app = rig.a.get();
  }
  json section() { return api::boostState(ts.server); }
  void toggle() { rig.a->toggleBoost(); }

  apprig::AppRig rig;
  apitest::TestServer ts;
};

const os::GpuAdapter kDedicated{"Radeon RX 7600", 0x1002, "dgpu", 8 * GiB, 8 * GiB, false};
const os::GpuAdapter kIntegrated{"Intel UHD 770", 0x8086, "igpu", 128ull << 20, 8 * GiB, false};

// Hour 0 reads as 12 AM and hour 12 as 12 PM. Other hours past noon lose 12, so 13 becomes 1 PM,
// and minutes keep two digits, as in 9:05.
TEST(ClockText, TwelveHourClockWithoutLeadingZero) {
  struct Case {
    int hour, minute;
    const char* text;
  } cases[] = {{0, 5, "12:05 AM"}, {9, 5, "9:05 AM"}, {11, 59, "11:59 AM"},
               {12, 0, "12:00 PM"}, {13, 7, "1:07 PM"}, {23, 59, "11:59 PM"}};
  for (const auto& c : cases) {
    util::LocalTime t;
    t.hour = c.hour;
    t.minute = c.minute;
    EXPECT_EQ(api::clockText(t), c.text);
  }
}

// One tick registers ollama.exe and the second carries its load and memory. The adapter's 8 GiB
// shows as "0.0/8 GB" when nothing is used yet, and 3 GiB becomes memGB 3.0.
TEST_F(BoostStateTest, KeysWithATargetOnAMachineWithAGraphicsCard) {
  machine({kDedicated});
  rig.start(10, "ollama.exe");
  rig.tick();
  rig.load(10, 30);
  rig.memory(10, 3 * GiB);
  rig.tick();
  const json s = section();
  EXPECT_EQ(keysOf(s), (std::vector<std::string>{"active", "auto", "autopilot", "choices", "gauges",
                                                 "heatPaused", "settings", "target", "throttling",
                                                 "tips", "warning", "workloadChoice"}));
  EXPECT_EQ(keysOf(s["autopilot"]),
            (std::vector<std::string>{"activity", "enabled", "learned", "now", "restarts", "status",
                                      "today"}));
  EXPECT_TRUE(s["warning"].is_null());
  EXPECT_EQ(s["throttling"], false);
  EXPECT_EQ(s["workloadChoice"], "auto");
  EXPECT_EQ(s["gauges"]["gpuDetail"], "0.0/8 GB");
  EXPECT_EQ(s["target"], json({{"key", "ollama.exe"},
                               {"name", "Ollama"},
                               {"icon", ""},
                               {"working", true},
                               {"runsOn", "AI app on the CPU"},
                               {"cpu", 30.0},
                               {"gpu", 0.0},
                               {"memGB", 3.0},
                               {"manual", false},
                               {"processes", 1}}));
}

TEST_F(BoostStateTest, TargetWorksWhileItKeepsAWholeCoreBusy) {
  // Set before machine() so the rebuilt app sees 8 logical cores.
  rig.counters->facts.logicalCores = 8;
  machine({});
  rig.start(10, "ollama.exe");
  rig.memory(10, 3 * GiB);
  rig.tick();
  // Percent of one core: 95 is under 12 % of the machine, 45 is well under a core.
  const std::pair<double, bool> cases[] = {{300, true}, {95, true}, {45, false}, {100, true}, {0, false}};
  for (auto [load, working] : cases) {
    rig.load(10, load);
    rig.tick();
    const json t = section()["target"];
    ASSERT_TRUE(t.is_object()) << "the app is the target";
    EXPECT_EQ(t["working"], working) << load << "% of a core, " << t["cpu"] << "% of the machine";
  }
}

// The icon path is form-encoded: ':' becomes %3A, '\' becomes %5C and a space becomes '+'.
TEST_F(BoostStateTest, TargetIconPointsAtTheIconRouteWithTheEscapedPath) {
  rig.start(10, "ollama.exe");
  rig.processes->paths[{10, 1000}] = "C:\\Program Files\\Ollama\\ollama app.exe";
  rig.tick();
  rig.load(10, 30);
  rig.tick();
  EXPECT_EQ(section()["target"]["icon"],
            "/api/icon?t=" + apitest::kToken +
                "&path=C%3A%5CProgram+Files%5COllama%5Collama+app.exe");
}

TEST_F(BoostStateTest, NoTargetStillOffersTheFourteenBusiestAndLargest) {
  // Twenty quiet applications of no known kind: none becomes a resting target.
  for (uint32_t i = 0; i < 20; ++i) rig.start(100 + i, "tool" + std::to_string(i) + ".exe");
  rig.tick();
  for (uint32_t i = 0; i < 20; ++i) {
    rig.load(100 + i, 0.1 * i);           // tool19 uses the most processor …
    rig.memory(100 + i, (20 - i) * (GiB / 10));  // … tool0 the most memory
  }
  rig.tick();
  const json s = section();
  EXPECT_FALSE(s.contains("target"));
  // With weight 6 − 0.2 i, tool0 weighs 6.0 and tool13 weighs 3.4, so tool0 through tool13 appear
  // heaviest first and tool14 through tool19 are dropped.
  ASSERT_EQ(s["choices"].size(), 14u);
  // Weight = CPU + GPU + 3 × memory in GB: tool i weighs 0.1 i + 0.3 (20 − i) = 6 − 0.2 i.
  for (size_t k = 0; k < 14; ++k) {
    const std::string key = "tool" + std::to_string(k) + ".exe";
    EXPECT_EQ(s["choices"][k], json({{"key", key}, {"name", "Tool" + std::to_string(k)}})) << k;
  }
}

TEST_F(BoostStateTest, AutopilotStatusActivityAndToday) {
  rig.start(10, "firefox.exe");
  rig.tick();
  rig.load(10, 40);
  rig.tick();
  EXPECT_EQ(section()["autopilot"]["status"], "Off");
  EXPECT_EQ(section()["autopilot"]["enabled"], false);
  app::withSettings([](app::Settings& s) { s.Autopilot = true; });
  EXPECT_EQ(section()["autopilot"]["status"], "Watching");
  rig.a->heatPaused = true;
  rig.a->publish();
  // publish() is needed so the snapshot the section reads carries the changed heatPaused flag.
  EXPECT_EQ(section()["autopilot"]["status"], "Cooling down");
  rig.a->heatPaused = false;
  rig.a->publish();

  // 08:00 UTC on the manual clock; the log reads 12-hour times, newest first.
  rig.clock.advance(5h + 3min);
  toggle();
  json s = section();
  EXPECT_EQ(s["active"], true);
  EXPECT_EQ(s["auto"], false);
  EXPECT_EQ(s["autopilot"]["status"], "Boosting");
  const json& first = s["autopilot"]["activity"][0];
  EXPECT_EQ(first["time"], "1:03 PM");
  EXPECT_EQ(first["icon"], "bolt");
  EXPECT_EQ(first["text"], "Boosted Firefox: High priority, full speed, power mode set to Best performance");
  EXPECT_EQ(s["autopilot"]["now"][0],
            json({{"icon", "bolt"}, {"text", "Firefox has High priority and runs at full speed (no Efficiency mode)"}}));

  // Today's figures add the running boost's time.
  app::withSettings([](app::Settings& s) {
    s.Stats.BoostSeconds = 100;
    s.Stats.AppsCalmed = 3;
    s.Stats.MemoryFreed = 1.5;
  });
  rig.clock.advance(21s);
  // 100 stored seconds plus the running boost's 21 s make 121 s, which counts as 2 whole minutes;
  // boosts is 1 from the toggle itself.
  EXPECT_EQ(section()["autopilot"]["today"],
            json({{"boosts", 1}, {"minutes", 2}, {"calmed", 3}, {"freedGB", 1.5}}));
  rig.clock.advance(1s);
  toggle();
  s = section();
  EXPECT_EQ(s["active"], false);
  EXPECT_EQ(s["autopilot"]["activity"][0]["text"], "Boost off for Firefox");
  EXPECT_EQ(s["autopilot"]["activity"][0]["icon"], "power");
  // Ending the boost adds its 22 s: 100 + 22 = 122 s, still 2 minutes.
  EXPECT_EQ(s["autopilot"]["today"]["minutes"], 2) << "100 s + 22 s";
  EXPECT_EQ(s["autopilot"]["today"]["boosts"], 1);
}

TEST_F(BoostStateTest, ANewDayShowsZerosThoughYesterdayIsStillStored) {
  // A stored day other than the clock's day reads as zeros, while the stored figures stay
  // untouched. Once the stored day matches, 4000 s shows as 66 minutes.
  app::withSettings([](app::Settings& s) { s.Stats = {"2027-01-14", 7, 4000, 12, 9.5}; });
  EXPECT_EQ(section()["autopilot"]["today"],
            json({{"boosts", 0}, {"minutes", 0}, {"calmed", 0}, {"freedGB", 0.0}}));
  EXPECT_EQ(app::getSettings().Stats.Boosts, 7) << "reading changes nothing";
  app::withSettings([](app::Settings& s) { s.Stats = {"2027-01-15", 7, 4000, 12, 9.5}; });
  EXPECT_EQ(section()["autopilot"]["today"],
            json({{"boosts", 7}, {"minutes", 66}, {"calmed", 12}, {"freedGB", 9.5}}));
}

TEST_F(BoostStateTest, SharedMemoryOnlyWithoutAGraphicsCardOfItsOwn) {
  struct Case {
    const char* why;
    std::vector<os::GpuAdapter> adapters;
    bool shared, adapterKeys;
  } cases[] = {
      {"graphics card", {kDedicated}, false, false},
      {"integrated only", {kIntegrated}, true, true},
      {"no adapter", {}, true, false},
  };
  // Each case rebuilds the machine, and chrome is stopped before the checks so the next case
  // starts without it.
  for (const auto& c : cases) {
    machine(c.adapters);
    rig.start(50, "chrome.exe");
    rig.tick();
    rig.memory(50, 2 * GiB);
    // 1.5 GiB used on the integrated adapter, expected back as sharedUsedGB 1.5 only when that
    // adapter is present.
    rig.gpu->next.adapterMemory = {{"igpu", 0, 3 * GiB / 2}};
    rig.tick();
    const json s = section();
    rig.stop(50);
    ASSERT_EQ(s.contains("shared"), c.shared) << c.why;
    if (!c.shared) continue;
    json want = {
        {"hogs", json::array({{{"key", "chrome.exe"}, {"name", "Chrome"}, {"icon", ""}, {"memGB", 2.0}}})},
        {"freeGB", 6.0},
        {"totalGB", 16.0},
        {"budgetGB", 8.0},
        {"tuned", false},
    };
    if (c.adapterKeys) {
      want["gpuName"] = "Intel UHD 770";
      want["sharedUsedGB"] = 1.5;
      want["sharedTotalGB"] = 8.0;
    }
    EXPECT_EQ(s["shared"], want) << c.why;
  }
}

TEST_F(BoostStateTest, SettingsAreTheBoostedAppsWhileBoosting) {
  machine({kDedicated, kIntegrated});
  app::withSettings([](app::Settings& s) {
    s.HeatLimitC = 90;
    s.GPUPreference = false;
  });
  rig.start(10, "blender.exe");
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  const json global = {{"autopilot", false}, {"gpuPreference", false}, {"learnRestarts", true},
                       {"autoOff", true},    {"pauseHelpers", true},   {"keepAwake", true},
                       {"powerMode", true},  {"heatLimit", 90.0},      {"twoGPUs", true},
                       {"forApp", ""}};
  EXPECT_EQ(section()["settings"], global);

  // The app's own preferences only take over while it is boosted; until then the global settings
  // show.
  learn::setAppPref(rig.clock, "blender.exe", "Blender", [](app::AppPrefs& p) {
    p.PowerMode = false;
    p.HeatLimit = 80;
  });
  EXPECT_EQ(section()["settings"], global) << "not boosting: the global settings";
  toggle();
  json boosted = global;
  boosted["powerMode"] = false;
  boosted["heatLimit"] = 80.0;
  boosted["forApp"] = "Blender";
  EXPECT_EQ(section()["settings"], boosted);
}

TEST_F(BoostStateTest, WarningLearnedRowsAndTips) {
  // Only half a GiB available and a load of 97 lead to the "Memory is almost full" warning.
  rig.counters->next.memoryOk = true;
  rig.counters->next.memory.TotalPhys = 16 * GiB;
  rig.counters->next.memory.AvailPhys = GiB / 2;
  rig.counters->next.memory.MemoryLoad = 97;
  rig.start(10, "firefox.exe");
  rig.tick();
  rig.load(10, 40);
  rig.tick();
  toggle();
  const json s = section();
  EXPECT_EQ(s["warning"]["title"], "Memory is almost full");
  ASSERT_EQ(s["autopilot"]["learned"].size(), 1u);
  // Firefox appears in the learned rows after the one boost from the toggle above.
  EXPECT_EQ(s["autopilot"]["learned"][0]["key"], "firefox.exe");
  EXPECT_EQ(s["autopilot"]["learned"][0]["boosts"], 1);
  // No adapter and no drive figures: only the model-size tip applies on either system.
  EXPECT_EQ(s["tips"], json::array({"No graphics card with its own memory: AI runs on the CPU. "
                                     "With 0 GB of RAM, models up to about 3–4B (Q4) are a good fit."}));
}

// With no app attached, the builder returns an empty object instead of a partial section.
TEST(BoostStateWithoutApp, IsAnEmptyObject) {
  apitest::TestServer ts;
  EXPECT_EQ(api::boostState(ts.server), json::object());
}

TEST_F(BoostStateTest, EveryShownSettingIsTheStoredOne) {
  machine({kIntegrated});
  // Each the opposite of its default, so that a setting not read shows as a wrong value.
  app::withSettings([](app::Settings& s) {
    s.Autopilot = true;
    s.GPUPreference = false;
    s.LearnRestarts = false;
    s.AutoOff = false;
    s.PauseHelpers = false;
    s.KeepAwake = false;
    s.PowerMode = false;
    s.HeatLimitC = 77;
    s.OllamaTuned = true;
  });
  const json s = section();
  EXPECT_EQ(s["settings"], json({{"autopilot", true}, {"gpuPreference", false},
                                 {"learnRestarts", false}, {"autoOff", false},
                                 {"pauseHelpers", false}, {"keepAwake", false},
                                 {"powerMode", false}, {"heatLimit", 77.0},
                                 {"twoGPUs", false}, {"forApp", ""}}));
  EXPECT_EQ(s["autopilot"]["enabled"], true);
  // With only an integrated adapter, twoGPUs is false and the shared block appears, carrying
  // OllamaTuned as tuned.
  EXPECT_EQ(s["shared"]["tuned"], true);
}

}  // namespace
