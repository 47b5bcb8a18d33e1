/*
 * Checks how the app picks the application it would boost, and how that target's workload is
 * chosen. Each test builds an AppRig with autopilot off, starts fake processes, sets their
 * processor load or memory, and advances the rig with tick(). A first tick registers the
 * processes; a later tick, after the loads are set, makes the choice. Learned counters and saved
 * preferences are written through the learn functions before those ticks, so the choice reads
 * them. Results are read back from rig.a: the target, its manual flag, the boost state and the
 * workload fields.
 */
#include <gtest/gtest.h>

#include "learn/app_prefs.h"
#include "learn/learned.h"
#include "unit/app/app_rig.h"

namespace {

using namespace std::chrono_literals;
using apprig::AppRig;

// Autopilot stays out of the way unless a test wants a boost.
void autopilot(bool on) { app::withSettings([&](app::Settings& s) { s.Autopilot = on; }); }

// Returns an empty key when there is no target, so a comparison with an expected name fails
// cleanly instead of reading an empty optional.
std::string targetKey(const AppRig& rig) { return rig.a->target ? rig.a->target->Key : ""; }

// The table's notes imply weights: Picked 3, Manual 2, Boosts 1, Skipped minus 3. The quieter
// b.exe wins only when its score is at least 3 above a.exe's. So 3 against 0 and 4 against 1 win,
// while 2 against 0 and 3 against 1 leave the busier a.exe as target.
TEST(TargetChoice, TheBusiestWinsUnlessAnotherIsClearlyPreferred) {
  struct Case {
    int pickedB, manualB, boostsB, skippedB;  // what is learned about the quieter one
    int boostsA;                              // and about the busier one
    const char* want;
  } cases[] = {
      {0, 0, 0, 0, 0, "a.exe"},
      {1, 0, 0, 0, 0, "b.exe"},  // score 3 against 0
      {0, 1, 0, 0, 0, "a.exe"},  // score 2 against 0
      {1, 0, 1, 0, 1, "b.exe"},  // 4 against 1
      {1, 0, 0, 0, 1, "a.exe"},  // 3 against 1
      {1, 0, 0, 1, 0, "a.exe"},  // 3 - 3: skips count against
      {2, 0, 0, 1, 0, "b.exe"},  // 6 - 3 = 3 against 0
  };
  for (const auto& c : cases) {
    // A fresh rig per case, with both learned records written before the processes start.
    AppRig rig;
    autopilot(false);
    const util::Clock& clock = rig.clock;
    learn::learnUpdate(clock, "b.exe", "B", [&](app::Learned& l) {
      l.Picked = c.pickedB;
      l.Manual = c.manualB;
      l.Boosts = c.boostsB;
      l.Skipped = c.skippedB;
    });
    learn::learnUpdate(clock, "a.exe", "A", [&](app::Learned& l) { l.Boosts = c.boostsA; });
    rig.start(10, "a.exe");
    rig.start(11, "b.exe");
    // The first tick only sees the two processes. The loads of 60 and 40 percent go in afterwards,
    // and the second tick makes the choice with a.exe as the busier one.
    rig.tick();
    rig.load(10, 60);
    rig.load(11, 40);
    rig.tick();
    // The streamed fields name the failing case, since all cases share one assertion.
    EXPECT_EQ(targetKey(rig), c.want) << "picked " << c.pickedB << " manual " << c.manualB
                                      << " boosts " << c.boostsB << " skipped " << c.skippedB;
  }
}

// The incumbent keeps the target at 13 percent for three ticks against 80 percent, and loses it at
// 5 percent. So the hold threshold lies between those two loads.
TEST(TargetChoice, ABusyTargetKeepsItsRoleAQuietOneLosesIt) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "a.exe");
  rig.start(11, "b.exe");
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  ASSERT_EQ(targetKey(rig), "a.exe");
  // Still busy at 13 %: a much busier application does not take over.
  rig.load(10, 13);
  rig.load(11, 80);
  rig.ticks(3);
  EXPECT_EQ(targetKey(rig), "a.exe");
  // Down to 5 %: the busy one takes over, and the workload is measured anew.
  rig.a->workload = "gpu";
  rig.load(10, 5);
  rig.load(11, 50);
  rig.tick();
  EXPECT_EQ(targetKey(rig), "b.exe");
  EXPECT_EQ(rig.a->target->Name, "B") << "named when it became the target";
  EXPECT_EQ(rig.a->workload, "cpu") << "measured again at once: 50 % processor";
}

// The grace ends inclusively at three seconds after the first tick that missed the process: 1000
// and 3000 ms keep target and boost, while 3001 ms drops both.
TEST(TargetChoice, AVanishedTargetIsKeptForThreeSeconds) {
  struct Case {
    util::Millis goneFor;  // after the first tick that missed it
    bool kept;
  } cases[] = {{1000ms, true}, {3000ms, true}, {3001ms, false}};
  for (const auto& c : cases) {
    AppRig rig;
    autopilot(false);
    rig.start(10, "blender.exe");
    rig.tick();
    rig.load(10, 50);
    rig.tick();
    // The boost is switched on by hand so its end can be observed when the target is dropped.
    rig.a->toggleBoost();
    ASSERT_TRUE(rig.a->boostActive);
    // A known workload is set so the drop can be seen resetting it to unknown.
    rig.a->workload = "cpu";
    rig.stop(10);
    rig.tick();  // first tick without it
    rig.tick(c.goneFor);
    EXPECT_EQ(rig.a->target.has_value(), c.kept) << c.goneFor.count();
    EXPECT_EQ(rig.a->boostActive, c.kept) << c.goneFor.count();
    if (!c.kept) {
      EXPECT_EQ(rig.logTexts().front(), "power Blender closed – Boost off");
      EXPECT_EQ(rig.a->workload, "unknown");
      EXPECT_FALSE(rig.a->targetManual);
    }
  }
}

TEST(TargetChoice, ATargetBackWithinTheGraceKeepsItsBoostAndCountsAgainFromZero) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "blender.exe");
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  rig.a->toggleBoost();
  // The raw process row is saved before stopping so the same pid 10 can be put back later.
  os::procRaw saved = rig.raw(10);
  rig.stop(10);
  rig.ticks(2);
  // Putting the saved row back into the fake process table, and touching procs at 10 in the fake
  // control, makes pid 10 look alive again.
  rig.processes->table.push_back(saved);
  rig.control->procs[10];
  rig.load(10, 50);
  rig.tick();
  EXPECT_TRUE(rig.a->boostActive);
  // targetGoneAt is cleared as soon as the target reappears.
  EXPECT_FALSE(rig.a->targetGoneAt) << "present again";
  // Gone again: the grace counts from the new disappearance.
  rig.stop(10);
  // Four ticks after the second disappearance the boost still holds, and the fifth drops it.
  // Counted from the first disappearance, the grace would already have run out.
  rig.ticks(4);
  EXPECT_TRUE(rig.a->boostActive);
  rig.tick();
  EXPECT_FALSE(rig.a->boostActive);
}

// When an older process of the same executable appears, it becomes MainPID and the target's path
// and name are read again from it, while both pids stay in PIDs.
TEST(TargetChoice, ANewMainProcessRefreshesNameAndPath) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "blender.exe", 500);
  // Paths are keyed by pid together with the third start argument. The version entry for the
  // second path, looked up by path and FileDescription, supplies the new name.
  rig.processes->paths[{10, 500}] = "C:\\Blender 3\\blender.exe";
  rig.processes->paths[{11, 400}] = "C:\\Blender 4\\blender.exe";
  rig.processes->versions["C:\\Blender 4\\blender.exe|FileDescription"] = "Blender 4";
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  ASSERT_EQ(rig.a->target->Path, "C:\\Blender 3\\blender.exe");
  rig.start(11, "blender.exe", 400);  // older, so it stands for the application now
  rig.tick();
  EXPECT_EQ(rig.a->target->MainPID, 11u);
  EXPECT_EQ(rig.a->target->Path, "C:\\Blender 4\\blender.exe");
  EXPECT_EQ(rig.a->target->Name, "Blender 4");
  EXPECT_EQ(rig.a->target->PIDs.size(), 2u);
}

// Without any load, the target falls to the largest process by memory among kinds the app knows.
// Chrome at 8 GiB is skipped; blender and resolve tie at 3 GiB, and the first started wins, ahead
// of ollama at 2 GiB.
TEST(TargetChoice, RestingTargetIsTheLargestApplicationOfAKnownKind) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "chrome.exe");
  rig.start(11, "ollama.exe");
  rig.start(12, "blender.exe");
  rig.start(13, "resolve.exe");
  // 8ull << 30 is 8 GiB; the shift is done in unsigned long long so it cannot overflow int.
  rig.memory(10, 8ull << 30);
  rig.memory(11, 2ull << 30);
  rig.memory(12, 3ull << 30);
  rig.memory(13, 3ull << 30);
  rig.tick();
  EXPECT_EQ(targetKey(rig), "blender.exe") << "chrome is larger but of no known kind; ties: first";
  EXPECT_EQ(rig.a->target->Name, "Blender");

  // A second rig with only unknown kinds shows that no resting target is made at all.
  AppRig plain;
  autopilot(false);
  plain.start(10, "chrome.exe");
  plain.start(11, "notepad.exe");
  plain.tick();
  EXPECT_FALSE(plain.a->target.has_value());
}

// A manual choice holds against a 90 percent load. chooseTarget with an empty key hands the choice
// back, and the automatic choice takes over only at the next tick.
TEST(TargetChoice, AManualTargetStaysUntilTheChoiceIsHandedBack) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "a.exe");
  rig.start(11, "b.exe");
  rig.tick();
  // An unknown key returns false and leaves the target unset.
  EXPECT_FALSE(rig.a->chooseTarget("nothing.exe")) << "no such application: nothing changes";
  EXPECT_FALSE(rig.a->target.has_value());
  // busySince is set so the check below shows a manual choice clearing it.
  rig.a->busySince = rig.a->now();
  ASSERT_TRUE(rig.a->chooseTarget("b.exe"));
  EXPECT_TRUE(rig.a->targetManual);
  EXPECT_EQ(rig.a->target->Name, "B");
  EXPECT_FALSE(rig.a->busySince);
  // A manual choice raises the learned Picked count, from nothing to 1 here.
  EXPECT_EQ(learn::learnedFor("b.exe")->Picked, 1);
  rig.load(10, 90);
  rig.ticks(2);
  EXPECT_EQ(targetKey(rig), "b.exe");
  // Handed back: the busy one takes over at the next tick (the manual one rests).
  ASSERT_TRUE(rig.a->chooseTarget(""));
  EXPECT_EQ(targetKey(rig), "b.exe") << "kept until the next tick";
  rig.tick();
  EXPECT_EQ(targetKey(rig), "a.exe");
}

// While a boost is on, the automatic choice is frozen: a.exe stays target at 0 percent over three
// ticks against b.exe at 90.
TEST(TargetChoice, NoAutomaticChoiceDuringABoost) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "a.exe");
  rig.start(11, "b.exe");
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  rig.a->toggleBoost();
  rig.load(10, 0);
  rig.load(11, 90);
  rig.ticks(3);
  EXPECT_EQ(targetKey(rig), "a.exe");
}

// workloadChoice is auto for a target without a saved preference. It keeps a value set while the
// target stays, and takes the new target's saved value at the very tick of a switch.
TEST(TargetWorkload, ChoiceFollowsTheTargetsSavedPreference) {
  AppRig rig;
  autopilot(false);
  learn::setAppPref(rig.clock, "b.exe", "B", [](app::AppPrefs& p) { p.Workload = "gpu"; });
  rig.start(10, "a.exe");
  rig.start(11, "b.exe");
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  ASSERT_EQ(targetKey(rig), "a.exe");
  EXPECT_EQ(rig.a->workloadChoice, "auto");
  // Assigned directly, not through setWorkloadChoice, so nothing is saved for a.exe and the later
  // return to it finds auto.
  rig.a->workloadChoice = "cpu";  // the user's choice lasts while the target stays
  rig.tick();
  EXPECT_EQ(rig.a->workloadChoice, "cpu");
  rig.load(10, 0);
  rig.load(11, 50);
  rig.tick();
  ASSERT_EQ(targetKey(rig), "b.exe");
  EXPECT_EQ(rig.a->workloadChoice, "gpu") << "at the same tick";
  rig.load(11, 0);
  rig.load(10, 50);
  rig.tick();
  ASSERT_EQ(targetKey(rig), "a.exe");
  EXPECT_EQ(rig.a->workloadChoice, "auto");
}

// setWorkloadChoice rejects disk and leaves the choice and the preferences untouched. A known
// value is saved for the target. Going back to auto removes the preference record when that was
// its only entry, while the learned record stays.
TEST(TargetWorkload, SettingTheChoiceSavesItForTheTarget) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "a.exe");
  rig.tick();
  rig.load(10, 50);
  rig.tick();
  EXPECT_FALSE(rig.a->setWorkloadChoice("disk"));
  EXPECT_EQ(rig.a->workloadChoice, "auto");
  EXPECT_FALSE(learn::prefsFor("a.exe"));
  ASSERT_TRUE(rig.a->setWorkloadChoice("both"));
  EXPECT_EQ(rig.a->workloadChoice, "both");
  EXPECT_EQ(learn::prefsFor("a.exe")->Workload, "both");
  ASSERT_TRUE(rig.a->setWorkloadChoice("auto"));
  EXPECT_FALSE(learn::prefsFor("a.exe")) << "the only preference cleared: prefs dropped";
  EXPECT_TRUE(learn::learnedFor("a.exe").has_value());
}

// The expected precedence, highest first: the live workloadChoice, a saved preference, the
// measured workload, a learned guess, then unknown.
TEST(TargetWorkload, EffectiveWorkloadOrder) {
  AppRig rig;
  autopilot(false);
  rig.start(10, "a.exe");
  rig.tick();
  rig.load(10, 5);  // too little to classify
  // chooseTarget makes a.exe the target even though its load stays at 5 percent.
  rig.a->chooseTarget("a.exe");
  rig.tick();
  EXPECT_EQ(rig.a->effectiveWorkload(), "unknown");
  // A learned guess needs 20 samples.
  learn::learnUpdate(rig.clock, "a.exe", "", [](app::Learned& l) { l.GPU = 19; });
  EXPECT_EQ(rig.a->effectiveWorkload(), "unknown");
  learn::learnUpdate(rig.clock, "a.exe", "", [](app::Learned& l) { l.GPU = 20; });
  EXPECT_EQ(rig.a->effectiveWorkload(), "gpu");
  // What was measured beats the guess once known.
  rig.a->workload = "cpu";
  EXPECT_EQ(rig.a->effectiveWorkload(), "cpu");
  // A saved preference beats both; the user's live choice beats everything.
  learn::setAppPref(rig.clock, "a.exe", "", [](app::AppPrefs& p) { p.Workload = "both"; });
  EXPECT_EQ(rig.a->effectiveWorkload(), "both");
  rig.a->workloadChoice = "gpu";
  EXPECT_EQ(rig.a->effectiveWorkload(), "gpu");
}

}  // namespace
