/*
 * Tests Booster directly against a fake process control and a fake power, with a temporary
 * settings store installed for each test so that power records can be read back. boostTargets
 * raises a target group, holdBack lowers busy background processes and calmHelpers idles helper
 * programs; each keeps the original values in targetPIDs, heldBack or helpers. end and
 * releaseGroup put those values back, comparing creation times so that a reused PID is left alone.
 * setPowerMode and restorePowerMode pair up once per boost, and the record functions keep the
 * restore value in settings for restorePowerAfterCrash.
 */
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

// Builds a table row. By default it is idle, in session 1 (a user session) and created at 1000.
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
  // The store lives in a fresh temporary folder and is installed as the global settings store. The
  // destructor uninstalls it before the members, and so the folder, are destroyed.
  BoosterTest()
      : store(folder.str()), booster(control, power, boosting::windowsNameTables()) {
    app::useSettingsStore(&store);
  }
  ~BoosterTest() override { app::useSettingsStore(nullptr); }

  // Gives each PID a starting priority in the fake, which is what a later change or restore is
  // compared against.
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

// Of four group members, 12 cannot be read and 13 refuses the change, so two are raised.
// targetPIDs keeps Normal as the value to restore.
TEST_F(BoosterTest, RaisesOnlyNewcomersThatCanBeChanged) {
  exist({10, 11, 12, 13});
  control.unreadable = {12};
  control.refuses = {13};
  std::vector<Proc> group = {proc(10, "blender.exe"), proc(11, "blender.exe"),
                             proc(12, "blender.exe"), proc(13, "blender.exe")};
  EXPECT_EQ(booster.boostTargets(group).raised, 2);
  EXPECT_EQ(priorityOf(10), os::kPriorityHigh);
  EXPECT_EQ(control.procs[10].efficiency, os::Efficiency::Off);
  EXPECT_EQ(booster.targetPIDs.size(), 2u);
  EXPECT_EQ(booster.targetPIDs[10].priority, os::kPriorityNormal);
  // Again with one more process: only the newcomer is raised.
  exist({14});
  group.push_back(proc(14, "blender.exe"));
  control.calls.clear();
  // On the second call, 10 and 11 are already in targetPIDs and are not asked again, and 12 is
  // skipped without a call. 13 is asked and refuses again, and the newcomer 14 is raised.
  const boosting::RaiseResult again = booster.boostTargets(group);
  EXPECT_EQ(again.raised, 1);
  EXPECT_EQ(again.refused, 1) << "13 refused: reported as refused, not raised";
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
  // A process counts as busy at 3.0 or more processor. A session-0 process, a protected name, one
  // already above Normal, a realtime one and one the rule excludes are all left alone.
  std::vector<Proc> table;
  for (const auto& c : cases) {
    exist({c.p.PID}, c.before);
    table.push_back(c.p);
  }
  // The callback returns true for processes to skip, here only 26. The result lists only the names
  // newly held back.
  auto names = booster.holdBack(table, [](const Proc& p) { return p.PID == 26; });
  EXPECT_EQ(names, std::vector<std::string>{"game.exe"});
  for (const auto& c : cases) {
    EXPECT_EQ(booster.heldBack.count(c.p.PID) == 1, c.heldBack) << c.name;
    EXPECT_EQ(priorityOf(c.p.PID), c.heldBack ? os::kPriorityBelowNormal : c.before) << c.name;
  }
  // A second pass touches nothing new.
  control.calls.clear();
  // heldBack already holds 20, so the second pass makes no calls and returns no names.
  EXPECT_TRUE(booster.holdBack(table, [](const Proc& p) { return p.PID == 26; }).empty());
  EXPECT_TRUE(control.calls.empty());
}

// Session 0 (the system's services; on Linux root and the system accounts) and the first
// process are never changed, whatever asks: the target, holding back, helpers, newcomers.
TEST_F(BoosterTest, SystemProcessesAndTheFirstProcessAreNeverChanged) {
  // PID 1 is excluded by number, and 60 and 61 by session 0, so none of the three calls asks the
  // fake anything. refused stays 0 because nothing was asked.
  exist({1, 60, 61, 62});
  const std::vector<Proc> system = {proc(1, "init", 40), proc(60, "encoder", 40, 0),
                                    proc(61, "dropbox.exe", 40, 0)};
  const boosting::RaiseResult r = booster.boostTargets(system);
  EXPECT_EQ(r.raised, 0);
  EXPECT_EQ(r.refused, 0) << "never asked, so never refused";
  EXPECT_TRUE(booster.holdBack(system, nullptr).empty());
  EXPECT_TRUE(booster.calmHelpers(system, nullptr).empty());
  EXPECT_TRUE(control.calls.empty());
  // The same busy program in the user's session is held back: the rule saw it.
  EXPECT_EQ(booster.holdBack({proc(62, "encoder", 40)}, nullptr), std::vector<std::string>{"encoder"});
}

TEST_F(BoosterTest, CalmsHelpersWhateverTheirLoadAndNamesEachOnce) {
  // Helpers are calmed at any load. Two helper processes share one display name, so three are
  // saved but only two names are shown, and the busy ordinary program is untouched.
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
  // Releasing by one program name frees every held-back process that the tables group with that
  // name. All released entries leave heldBack, but 42 is not restored because its creation time no
  // longer matches.
  booster.holdBack({proc(40, "ollama.exe", 10), proc(41, "ollama app.exe", 10),
                    proc(42, "ollama_llama_server.exe", 10, 1, 5), proc(43, "other.exe", 10)},
                   nullptr);
  ASSERT_EQ(booster.heldBack.size(), 4u);
  // 42 ended and its pid went to a new process, which runs below normal on its own.
  control.procs[42] = {os::kPriorityBelowNormal, os::Efficiency::Default, 6};
  booster.releaseGroup("ollama.exe");
  EXPECT_EQ(booster.heldBack.size(), 1u);
  EXPECT_TRUE(booster.heldBack.count(43));
  EXPECT_EQ(priorityOf(40), os::kPriorityNormal);
  EXPECT_EQ(priorityOf(41), os::kPriorityNormal);
  EXPECT_EQ(priorityOf(42), os::kPriorityBelowNormal) << "the new process with the old pid";
}

TEST_F(BoosterTest, EndRestoresEverythingOnlyForTheProcessesItChanged) {
  // end undoes all three tables, closes keep-awake and restores the power mode. It skips 51, whose
  // creation time changed from 7 to 9.
  exist({50, 51, 52});
  booster.boostTargets({proc(50, "blender.exe")});
  booster.holdBack({proc(51, "game.exe", 10, 1, 7)}, nullptr);
  booster.calmHelpers({proc(52, "dropbox.exe")}, nullptr);
  booster.keepAwake(true);
  EXPECT_EQ(booster.setPowerMode()->message, "Power mode set to Best performance");
  // active is set by hand because only end is under test here; end clears it.
  booster.active = true;

  // 51 ended and a new process got its pid.
  control.procs[51] = {os::kPriorityIdle, os::Efficiency::On, 9};
  booster.end();
  EXPECT_EQ(priorityOf(50), os::kPriorityNormal);
  EXPECT_EQ(priorityOf(52), os::kPriorityNormal);
  EXPECT_EQ(priorityOf(51), os::kPriorityIdle) << "the new process with the old pid";
  EXPECT_TRUE(booster.targetPIDs.empty() && booster.heldBack.empty() && booster.helpers.empty());
  EXPECT_FALSE(booster.active);
  EXPECT_EQ(power.requestsHeld, 0);
  EXPECT_EQ(power.mode, "balanced");
}

TEST_F(BoosterTest, PowerModeChangesOncePerBoostAndIsRecordedUntilRestored) {
  // setPowerMode only switches and returns what it changed. recordPowerChange writes PowerRestore
  // from that result, and forgetPowerChange clears it. A second setPowerMode in the same boost
  // returns nothing and makes no second switch.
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
  // The fake records a restore as mode and plan joined by "|"; the plan part is empty here.
  EXPECT_EQ(power.calls.back(), "restore balanced-guid|");
  boosting::forgetPowerChange(restored);
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  // Nothing saved: restoring does nothing at all.
  power.calls.clear();
  EXPECT_FALSE(booster.restorePowerMode());
  EXPECT_TRUE(power.calls.empty());
}

// The record for a crash is on disk before the switch, and gone again when the switch
// failed: a kill at any moment leaves nothing that is not put back at the next start.
TEST_F(BoosterTest, ThePowerRecordIsWrittenBeforeTheSwitch) {
  std::string recordAtSwitch = "none";
  // The fake's atSwitch hook reads the settings at the moment of the switch, which shows that the
  // record callback ran first.
  power.atSwitch = [&] { recordAtSwitch = app::getSettings().PowerRestore; };
  auto made = booster.setPowerMode(boosting::recordPowerChange, boosting::forgetPowerChange);
  ASSERT_TRUE(made);
  EXPECT_EQ(recordAtSwitch, "balanced-guid");
  EXPECT_EQ(app::getSettings().PowerRestore, "balanced-guid");
  boosting::forgetPowerChange(booster.restorePowerMode());

  // When the switch fails, the record is still written first. The forget callback then clears it,
  // and setPowerMode returns nothing.
  power.switchFails = true;
  recordAtSwitch = "none";
  EXPECT_FALSE(booster.setPowerMode(boosting::recordPowerChange, boosting::forgetPowerChange));
  EXPECT_EQ(recordAtSwitch, "balanced-guid") << "recorded first";
  EXPECT_EQ(app::getSettings().PowerRestore, "") << "nothing changed: nothing to put back";
}

// A process started during the boost by one the boost changed carries the change: its
// "before" is its ancestor's, and the end puts it back even if it was never changed itself.
TEST_F(BoosterTest, NewcomersGetTheirAncestorsBeforeAndArePutBackAtTheEnd) {
  auto child = [](uint32_t pid, uint32_t ppid, int64_t created, double cpu = 0) {
    Proc p = proc(pid, "game.exe", cpu, 1, created);
    p.PPID = ppid;
    return p;
  };
  exist({70, 71, 72, 73, 74, 75});
  // newcomersAfter is the creation time that separates processes started during the boost from
  // older ones: 71, 72 and 74 are later, and 73 (1200) is older.
  booster.newcomersAfter = 1500;  // the newest process when the boost started
  std::vector<Proc> table = {proc(70, "game.exe", 40), proc(75, "other.exe", 40)};
  booster.holdBack(table, nullptr);
  ASSERT_EQ(priorityOf(70), os::kPriorityBelowNormal);
  // Started since, inheriting the change: a busy one, an idle one with a child of its
  // own, and one that ran before the boost (its own priority is its own).
  for (uint32_t pid : {71, 72, 74}) control.procs[pid].priority = os::kPriorityBelowNormal;
  control.procs[73].priority = os::kPriorityIdle;
  // 71 and 72 are children of 70, and 74 is a grandchild through 72. 75 was held back itself and
  // keeps its own saved value.
  table = {proc(70, "game.exe", 40), child(71, 70, 2000, 40), child(72, 70, 2100),
           child(73, 70, 1200), child(74, 72, 2200), proc(75, "other.exe", 40)};
  control.procs[75].priority = os::kPriorityBelowNormal;  // held back itself: no newcomer
  // Only the busy 71 is held back as a newcomer. Its saved priority is its ancestor's Normal, not
  // the Below normal it inherited.
  EXPECT_EQ(booster.holdBack(table, nullptr), std::vector<std::string>{"game.exe"}) << "71 is busy";
  ASSERT_TRUE(booster.heldBack.count(71));
  EXPECT_EQ(booster.heldBack[71].priority, os::kPriorityNormal) << "not the inherited value";

  // end with the table also resets the idle newcomers 72 and 74, found through their ancestry,
  // while 73 keeps Idle.
  booster.end(table);
  for (uint32_t pid : {70, 71, 72, 74, 75})
    EXPECT_EQ(priorityOf(pid), os::kPriorityNormal) << pid;
  EXPECT_EQ(priorityOf(73), os::kPriorityIdle) << "ran before the boost: left alone";
}

TEST_F(BoosterTest, AlreadyBestPerformanceChangesNothingAndRestoresNothing) {
  // With nextChange empty, the fake reports the mode as already best. One call is made, and
  // nothing is returned, recorded or restored.
  power.nextChange.reset();
  auto made = booster.setPowerMode();
  EXPECT_FALSE(made);
  boosting::recordPowerChange(made);
  EXPECT_FALSE(booster.restorePowerMode());
  EXPECT_EQ(power.calls, std::vector<std::string>{"best"});
  EXPECT_EQ(app::getSettings().PowerRestore, "");
}

TEST_F(BoosterTest, AChangeTheSystemUndoesItselfIsNotRecordedForACrash) {
  // A change that carries no restore values writes no record, not even the settings file, and the
  // restore passes empty values.
  power.nextChange = os::PowerChange{"Power mode set to Best performance", "", "", 77};
  boosting::recordPowerChange(booster.setPowerMode());
  EXPECT_EQ(app::getSettings().PowerRestore, "");
  EXPECT_EQ(app::getSettings().PlanRestore, "");
  EXPECT_FALSE(std::filesystem::exists(store.filePath()));
  booster.restorePowerMode();
  EXPECT_EQ(power.calls.back(), "restore |");
}

TEST_F(BoosterTest, KeepAwakeOnOnOffMakesOneRequestAndClosesItOnce) {
  // Repeated calls with the same value are ignored: one request is opened, one is closed, and the
  // count is back at 0.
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
  // Each stored value, mode or plan, is passed to the fake's crash restore. Nothing is called when
  // both are empty, and both are cleared afterwards.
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
  // Entries whose names map through the helper table to the same display name show only once.
  // Without a table each raw name is kept, so all three appear, even though two differ only in
  // case.
  auto names = boosting::uniqueNames(saved, &boosting::windowsNameTables().helperNames);
  EXPECT_EQ(names, (std::vector<std::string>{"OneDrive", "other.exe"}));
  names = boosting::uniqueNames(saved, nullptr);
  EXPECT_EQ(names.size(), 3u);
}

}  // namespace
