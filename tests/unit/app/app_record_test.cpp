/*
 * Tests the App record and its helpers, mostly through AppRig, which drives fake processes and
 * counters under a manual clock. It covers workload classification, the capped activity log, and
 * how TickPacer keeps ticks on a one-second grid. It also checks the record's starting state, its
 * one-time session lookup, the reading taken before the first tick, per-tick stats and groups,
 * process liveness, the daily stats roll-over, and a record built over a Platform with no
 * facilities.
 */
#include <gtest/gtest.h>

#include "app/tick_pacer.h"
#include "app/workload.h"
#include "unit/app/app_rig.h"

namespace {

using namespace std::chrono_literals;
using apprig::AppRig;

// The rows list gpu before cpu, while classifyWorkload takes cpu first. Where neither figure
// settles the answer, the previous one stands: 5/5 keeps "gpu" and leaves "unknown" as it is.
TEST(Workload, ClassifiedFromTheTargetsFigures) {
  struct Case {
    double gpu, cpu;
    const char* previous;
    const char* want;
  } cases[] = {
      {25, 12, "unknown", "gpu"}, {25, 15, "unknown", "both"}, {5, 12, "gpu", "cpu"},
      {5, 5, "gpu", "gpu"},       {5, 5, "unknown", "unknown"}, {20, 15, "cpu", "both"},
      {19.9, 14.9, "both", "cpu"}, {19.9, 9.9, "both", "both"}, {0, 10, "unknown", "cpu"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::classifyWorkload(c.cpu, c.gpu, c.previous), c.want) << c.gpu << "/" << c.cpu;
}

TEST(ActivityLog, KeepsTheNewest60NewestFirst) {
  AppRig rig;
  for (int i = 1; i <= 61; ++i) {
    rig.clock.advance(1s);
    rig.a->log("bolt", "line " + std::to_string(i));
  }
  ASSERT_EQ(rig.a->activity.size(), 60u);
  EXPECT_EQ(rig.a->activity.front().Text, "line 61");
  EXPECT_EQ(rig.a->activity.back().Text, "line 2") << "the first line was pushed out";
  EXPECT_EQ(rig.a->activity.front().Icon, "bolt");
  EXPECT_EQ(rig.a->activity.front().Time, rig.clock.now());
}

// Beats fall every 1000 ms from t0. A tick done at 1020 ms leaves the 2000 ms beat due, so the
// wait is 980 ms. At 4500 ms the beats at 2000, 3000 and 4000 ms have passed, but only one stays
// pending, so the wait is 0. The tick at 4510 ms uses it up and the next beat is at 5000 ms, 490
// ms away.
TEST(TickPacer, OneTickASecondAndAtMostOnePending) {
  using util::MonoTime;
  const MonoTime t0{};
  app::TickPacer p(t0);
  EXPECT_EQ(p.waitFrom(t0), 1000ms);
  // A quick tick: the next one is due a second after the last was due.
  p.ticked(t0 + 1020ms);
  EXPECT_EQ(p.waitFrom(t0 + 1020ms), 980ms);
  // A tick that took 2.5 s: one tick runs at once, the missed one is dropped...
  p.ticked(t0 + 4500ms);
  EXPECT_EQ(p.waitFrom(t0 + 4500ms), 0ms);
  // ...and after it the beat goes on from the grid.
  p.ticked(t0 + 4510ms);
  EXPECT_EQ(p.waitFrom(t0 + 4510ms), 490ms);
  // Exactly on a beat: that beat is the one pending.
  app::TickPacer q(t0);
  // A tick at exactly 3000 ms leaves that beat pending (wait 0); a second tick at the same instant
  // consumes it, so the next wait is a full second.
  q.ticked(t0 + 3000ms);
  EXPECT_EQ(q.waitFrom(t0 + 3000ms), 0ms);
  q.ticked(t0 + 3000ms);
  EXPECT_EQ(q.waitFrom(t0 + 3000ms), 1000ms);
}

// The rig sets one logical core, so hw reports 1. The session is 0 until the first tick reads it
// from the program's own process entry, which the rig starts in kSession.
TEST(AppRecord, NewRecordStartsEmptyAndLearnsItsSession) {
  AppRig rig;
  app::App& a = *rig.a;
  EXPECT_EQ(a.ownPID, apprig::kOwnPID);
  EXPECT_EQ(a.workloadChoice, "auto");
  EXPECT_EQ(a.workload, "unknown");
  EXPECT_EQ(a.session, 0u);
  EXPECT_FALSE(a.target || a.boostActive || a.busySince);
  EXPECT_EQ(a.hw.LogicalCores, 1);
  rig.tick();
  EXPECT_EQ(a.session, apprig::kSession);
  EXPECT_EQ(a.ticks, 1);
  // Learned once: the program's own entry changing later does not move it.
  rig.raw(apprig::kOwnPID).Session = 7;
  rig.tick();
  EXPECT_EQ(a.session, apprig::kSession);
  EXPECT_EQ(a.ticks, 2);
}

// The counters are set before makeApp rebuilds the record, so its first reading already holds
// them. Memory used is 16 GiB minus 4 GiB available, 12 GiB. The disk, 30 GiB free of 100 GiB, is
// 0.7 used.
TEST(AppRecord, StateBeforeTheFirstTickHoldsTheFirstReading) {
  AppRig rig;
  rig.counters->next.memoryOk = true;
  rig.counters->next.memory.TotalPhys = 16ull << 30;
  rig.counters->next.memory.AvailPhys = 4ull << 30;
  rig.counters->space = os::DiskSpace{30ull << 30, 100ull << 30};
  rig.makeApp();
  auto snap = rig.a->snapshot();
  EXPECT_EQ(snap->ticks, 0);
  EXPECT_EQ(snap->stats.MemoryUsed(), 12ull << 30) << "not an empty memory figure";
  EXPECT_DOUBLE_EQ(snap->stats.MainDiskUsed, 0.7);
  EXPECT_EQ(snap->stats.MainDiskFree, 30ull << 30);
}

// Between the two readings the counters move from 100/1000 to 150/1100, which the test's own
// comment reads as half idle, giving 50 % CPU. Load 30 adds 30 % of 1000 ms, in 100 ns units, to
// process 10's CPU time; with one core its group shows 30.
TEST(AppRecord, EachTickStoresTheSampleAndTheGroups) {
  AppRig rig;
  rig.counters->next.cpu = {true, 100, 1000};
  rig.start(10, "a.exe");
  rig.tick();
  rig.counters->next.cpu = {true, 150, 1100};  // half the time idle since the last reading
  rig.load(10, 30);
  rig.tick();
  EXPECT_DOUBLE_EQ(rig.a->stats.CPU, 50);
  ASSERT_EQ(rig.a->groups.size(), 1u) << "the program itself is not an application here";
  EXPECT_EQ(rig.a->groups[0].Key, "a.exe");
  EXPECT_DOUBLE_EQ(rig.a->groups[0].CPU, 30);
}

// alive needs both the pid and the creation time to match an entry in the table from the latest
// tick, so a reused pid with a different creation time does not count.
TEST(AppRecord, AliveMeansSamePidAndCreationTimeInTheLatestTable) {
  AppRig rig;
  rig.start(10, "a.exe", 555);
  rig.tick();
  EXPECT_TRUE(rig.a->alive(10, 555));
  EXPECT_FALSE(rig.a->alive(10, 556)) << "a later process under the same pid";
  EXPECT_FALSE(rig.a->alive(11, 555));
  rig.stop(10);
  rig.tick();
  EXPECT_FALSE(rig.a->alive(10, 555));
}

// A stored day different from the record's current date, which the expected value shows is
// 2027-01-15, resets all counts to a fresh DayStats under the new date. The same day leaves them
// untouched.
TEST(AppRecord, RollDayStartsFromZeroOnANewDate) {
  AppRig rig;
  app::Settings s;
  s.Stats = {"2027-01-14", 3, 600, 2, 1.5};
  rig.a->rollDay(s);
  app::DayStats fresh;
  fresh.Day = "2027-01-15";
  EXPECT_EQ(s.Stats, fresh);
  s.Stats.Boosts = 4;
  rig.a->rollDay(s);
  EXPECT_EQ(s.Stats.Boosts, 4) << "same day: kept";
}

// A default Platform has no facilities at all; the record still ticks, finds no groups, no target
// and foreground pid 0. The settings store is detached at the end before it goes out of scope.
TEST(AppRecord, WithoutAnyFacilityTheRecordStillTicks) {
  os::Platform bare;
  settings_samples::TempFolder folder;
  app::SettingsStore store(folder.str());
  app::useSettingsStore(&store);
  fakes::ManualClock clock;
  auto a = app::newApp(bare, clock);
  for (int i = 0; i < 3; ++i) {
    clock.advance(1s);
    a->tick();
  }
  EXPECT_EQ(a->ticks, 3);
  EXPECT_TRUE(a->groups.empty());
  EXPECT_FALSE(a->target);
  EXPECT_EQ(a->foregroundPID(), 0u);
  app::useSettingsStore(nullptr);
}

}  // namespace
