#include "boost/booster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "boost/power_record.h"
#include "settings/settings_store.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "unit/app/settings_samples.h"

namespace {

using boosting::Booster;
using fakes::FakePower;
using fakes::FakeProcessControl;
using monitor::Proc;

Proc proc(uint32_t pid, const std::string& name, double cpu = 0, uint32_t session = 1,
          int64_t created = 1000) {
  Proc p;
  p.PID = pid;
  p.Name = name;
  p.CPU = cpu;
  p.Session = session;
  p.CreateTime = created;
  return p;
}

class BoosterTest : public ::testing::Test {
 protected:
  BoosterTest()
      : store(folder.str()), booster(control, power, boosting::windowsNameTables()) {
    app::useSettingsStore(&store);
  }
  ~BoosterTest() override { app::useSettingsStore(nullptr); }

  void exist(std::initializer_list<uint32_t> pids, uint32_t priority = os::kPriorityNormal) {
    for (uint32_t pid : pids) control.procs[pid].priority = priority;
  }
  uint32_t priorityOf(uint32_t pid) { return control.procs[pid].priority; }

  settings_samples::TempFolder folder;
  app::SettingsStore store;
  FakeProcessControl control;
  FakePower power;
  Booster booster;
  boosting::AliveTest allAlive = [](uint32_t, int64_t) { return true; };
};

TEST_F(BoosterTest, RaisesOnlyNewcomersThatCanBeChanged) {
  exist({10, 11, 12, 13});
  control.unreadable = {12};
  control.refuses = {13};
  std::vector<Proc> group = {proc(10, "blender.exe"), proc(11, "blender.exe"),
                             proc(12, "blender.exe"), proc(13, "blender.exe")};
  EXPECT_EQ(booster.boostTargets(group), 2);
  EXPECT_EQ(priorityOf(10), os::kPriorityHigh);
  EXPECT_EQ(control.procs[10].efficiency, os::Efficiency::Off);
  EXPECT_EQ(booster.targetPIDs.size(), 2u);
  EXPECT_EQ(booster.targetPIDs[10].priority, os::kPriorityNormal);
  // Again with one more process: only the newcomer is raised.
  exist({14});
  group.push_back(proc(14, "blender.exe"));
  control.calls.clear();
  EXPECT_EQ(booster.boostTargets(group), 1);
  // 12 can't be read, 13 refuses again; 10 and 11 are not asked at all.
  EXPECT_EQ(control.calls, (std::vector<std::string>{"set 13 0x80 off", "set 14 0x80 off"}));
}

TEST_F(BoosterTest, HoldsBackOnlyBusyTouchableBackgroundProcesses) {
  struct Case {
    const char* name;
    Proc p;
    uint32_t before;
    bool heldBack;
  } cases[] = {
      {"busy", proc(20, "game.exe", 3.0), os::kPriorityNormal, true},
      {"just below the line", proc(21, "game.exe", 2.9), os::kPriorityNormal, false},
      {"service session", proc(22, "indexer.exe", 50, 0), os::kPriorityNormal, false},
      {"protected", proc(23, "SvcHost.exe", 50), os::kPriorityNormal, false},
      {"already high", proc(24, "encoder.exe", 50), os::kPriorityHigh, false},
      {"realtime", proc(25, "audio.exe", 50), os::kPriorityRealtime, false},
      {"left alone by rule", proc(26, "child.exe", 50), os::kPriorityNormal, false},
  };
  std::vector<Proc> table;
  for (const auto& c : cases) {
    exist({c.p.PID}, c.before);
    table.push_back(c.p);
  }
  auto names = booster.holdBack(table, [](const Proc& p) { return p.PID == 26; });
  EXPECT_EQ(names, std::vector<std::string>{"game.exe"});
  for (const auto& c : cases) {
    EXPECT_EQ(booster.heldBack.count(c.p.PID) == 1, c.heldBack) << c.name;
    EXPECT_EQ(priorityOf(c.p.PID), c.heldBack ? os::kPriorityBelowNormal : c.before) << c.name;
  }
  // A second pass touches nothing new.
  control.calls.clear();
  EXPECT_TRUE(booster.holdBack(table, [](const Proc& p) { return p.PID == 26; }).empty());
  EXPECT_TRUE(control.calls.empty());
}

TEST_F(BoosterTest, SessionZeroIsLeftAloneUnlessTheProgramRunsThereToo) {
  exist({60});
  std::vector<Proc> table = {proc(60, "encoder", 40, 0)};
  EXPECT_TRUE(booster.holdBack(table, nullptr).empty());
  booster.ownSessionIsZero = true;  // e.g. run as root on Linux
  EXPECT_EQ(booster.holdBack(table, nullptr), std::vector<std::string>{"encoder"});
  // Protected names stay protected either way.
  exist({61});
  EXPECT_TRUE(booster.holdBack({proc(61, "svchost.exe", 40, 0)}, nullptr).empty());
  EXPECT_FALSE(booster.heldBack.count(61));
}

TEST_F(BoosterTest, CalmsHelpersWhateverTheirLoadAndNamesEachOnce) {
  exist({30, 31, 32, 33});
  std::vector<Proc> table = {proc(30, "OneDrive.exe", 0), proc(31, "widgets.exe", 0),
                             proc(32, "widgetservice.exe", 0), proc(33, "notepad.exe", 50)};
  auto shown = booster.calmHelpers(table, nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"OneDrive", "Widgets"}));
  EXPECT_EQ(priorityOf(30), os::kPriorityIdle);
  EXPECT_EQ(control.procs[30].efficiency, os::Efficiency::On);
  EXPECT_EQ(booster.helpers.size(), 3u);
  EXPECT_EQ(priorityOf(33), os::kPriorityNormal);
  // Helpers already calmed are not held back as well.
  EXPECT_TRUE(booster.holdBack({proc(30, "onedrive.exe", 90)}, nullptr).empty());
}

TEST_F(BoosterTest, ReleasingAnAppRestoresItsAliasedProcessesAndForgetsTheDead) {
  exist({40, 41, 42, 43});
  booster.holdBack({proc(40, "ollama.exe", 10), proc(41, "ollama app.exe", 10),
                    proc(42, "ollama_llama_server.exe", 10, 1, 5), proc(43, "other.exe", 10)},
                   nullptr);
  ASSERT_EQ(booster.heldBack.size(), 4u);
  // 42 ended and its pid went to a new process.
  auto alive = [](uint32_t pid, int64_t created) { return !(pid == 42 && created == 5); };
  control.calls.clear();
  booster.releaseGroup("ollama.exe", alive);
  EXPECT_EQ(booster.heldBack.size(), 1u);
  EXPECT_TRUE(booster.heldBack.count(43));
  EXPECT_EQ(control.calls, (std::vector<std::string>{"set 40 0x20 default", "set 41 0x20 default"}));
}

TEST_F(BoosterTest, EndRestoresEverythingOnlyForProcessesStillAlive) {
  exist({50, 51, 52});
  booster.boostTargets({proc(50, "blender.exe")});
  booster.holdBack({proc(51, "game.exe", 10, 1, 7)}, nullptr);
  booster.calmHelpers({proc(52, "dropbox.exe")}, nullptr);
  booster.keepAwake(true);
  EXPECT_EQ(booster.setPowerMode()->message, "Power mode set to Best performance");
  booster.active = true;

  control.calls.clear();
  booster.end([](uint32_t pid, int64_t) { return pid != 51; });
  EXPECT_EQ(control.calls, (std::vector<std::string>{"set 50 0x20 default", "set 52 0x20 default"}));
  EXPECT_TRUE(booster.targetPIDs.empty() && booster.heldBack.empty() && booster.helpers.empty());
  EXPECT_FALSE(booster.active);
  EXPECT_EQ(power.requestsHeld, 0);
  EXPECT_EQ(power.mode, "balanced");
}

TEST_F(BoosterTest, PowerModeChangesOncePerBoostAndIsRecordedUntilRestored) {
  auto made = booster.setPowerMode();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->message, "Power mode set to Best performance");
  // The Booster only acts; the record for a crash is its caller's.
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  boosting::recordPowerChange(made);
  EXPECT_EQ(app::getSettings().PowerRestore, "balanced-guid");
  EXPECT_FALSE(booster.setPowerMode());
  EXPECT_EQ(std::count(power.calls.begin(), power.calls.end(), "best"), 1);
  auto restored = booster.restorePowerMode();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->restoreMode, "balanced-guid");
  EXPECT_EQ(power.calls.back(), "restore balanced-guid|");
  boosting::forgetPowerChange(restored);
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  // Nothing saved: restoring does nothing at all.
  power.calls.clear();
  EXPECT_FALSE(booster.restorePowerMode());
  EXPECT_TRUE(power.calls.empty());
}

TEST_F(BoosterTest, AlreadyBestPerformanceChangesNothingAndRestoresNothing) {
  power.nextChange.reset();
  auto made = booster.setPowerMode();
  EXPECT_FALSE(made);
  boosting::recordPowerChange(made);
  EXPECT_FALSE(booster.restorePowerMode());
  EXPECT_EQ(power.calls, std::vector<std::string>{"best"});
  EXPECT_EQ(app::getSettings().PowerRestore, "");
}

TEST_F(BoosterTest, AChangeTheSystemUndoesItselfIsNotRecordedForACrash) {
  power.nextChange = os::PowerChange{"Power mode set to Best performance", "", "", 77};
  boosting::recordPowerChange(booster.setPowerMode());
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  EXPECT_EQ(app::getSettings().PlanRestore, "");
  EXPECT_FALSE(std::filesystem::exists(store.filePath()));
  booster.restorePowerMode();
  EXPECT_EQ(power.calls.back(), "restore |");
}

TEST_F(BoosterTest, KeepAwakeOnOnOffMakesOneRequestAndClosesItOnce) {
  booster.keepAwake(true);
  booster.keepAwake(true);
  booster.keepAwake(false);
  booster.keepAwake(false);
  EXPECT_EQ(power.calls, (std::vector<std::string>{"awake Quorvane+ is boosting an app", "sleep 1"}));
  EXPECT_EQ(power.requestsHeld, 0);
}

TEST_F(BoosterTest, RestoreAfterCrashPutsBackAndClearsTheRecord) {
  struct Case {
    std::string mode, plan;
    std::vector<std::string> calls;
  } cases[] = {
      {"", "", {}},
      {"abc", "", {"crash abc|"}},
      {"", "8c5e", {"crash |8c5e"}},
  };
  for (const auto& c : cases) {
    app::withSettings([&](app::Settings& s) {
      s.PowerRestore = c.mode;
      s.PlanRestore = c.plan;
    });
    power.calls.clear();
    boosting::restorePowerAfterCrash(power);
    EXPECT_EQ(power.calls, c.calls);
    EXPECT_EQ(app::getSettings().PowerRestore, "");
    EXPECT_EQ(app::getSettings().PlanRestore, "");
  }
}

TEST(UniqueNames, EachNameOnceThroughTheTable) {
  boosting::SavedMap saved = {{1, {1, 0, "OneDrive.exe", 0}},
                              {2, {2, 0, "onedrive.exe", 0}},
                              {3, {3, 0, "other.exe", 0}}};
  auto names = boosting::uniqueNames(saved, &boosting::windowsNameTables().helperNames);
  EXPECT_EQ(names, (std::vector<std::string>{"OneDrive", "other.exe"}));
  names = boosting::uniqueNames(saved, nullptr);
  EXPECT_EQ(names.size(), 3u);
}

}  // namespace
