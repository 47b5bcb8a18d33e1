/*
 * Checks the per-application learning layer against a real settings store in a temporary folder.
 * Updates create and date entries and are saved to disk at once, and boost starts and ends feed
 * the entry's counters. Pure helpers turn an entry into a workload guess, a preference score, a
 * required wait and display text. The fixture registers its store as the global one for each test,
 * so every learn call and app::getSettings read and write that store. Tests without the fixture
 * only use helpers that take a Learned or AppPrefs directly.
 */
#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "fakes/manual_clock.h"
#include "learn/app_prefs.h"
#include "learn/boost_wait.h"
#include "learn/learned.h"
#include "learn/learned_summary.h"
#include "unit/app/settings_samples.h"
#include "util/paths.h"

namespace {

using namespace std::chrono_literals;
using app::AppPrefs;
using app::Learned;

// Gives each test an empty store of its own and a manual clock, so learned dates and hours come
// from the clock and not from the machine.
class LearningTest : public ::testing::Test {
 protected:
  // The store is built from folder, which is declared first and so already exists. Registering it
  // globally makes the learn functions use it, and the destructor unregisters it before the store
  // is destroyed.
  LearningTest() : store(folder.str()) { app::useSettingsStore(&store); }
  ~LearningTest() override { app::useSettingsStore(nullptr); }

  // Sets what is learned about key, saved like any change.
  void learned(const std::string& key, const std::function<void(Learned&)>& f,
               const std::string& name = "") {
    // Passes the fixture clock so the entry's LastUsed stamp is deterministic. An empty name keeps
    // whatever name the entry already has, as the first test checks.
    learn::learnUpdate(clock, key, name, f);
  }
  util::json onDisk() {
    std::string text;
    // Returns a null json when the settings file cannot be read, so indexing into it in an
    // assertion yields nulls rather than parsed values.
    if (!util::readFile(store.filePath(), text)) return nullptr;
    return util::json::parse(text);
  }

  // Must stay declared before store: members are built in declaration order and the store's
  // constructor takes the folder's path.
  settings_samples::TempFolder folder;
  app::SettingsStore store;
  fakes::ManualClock clock;  // 2027-01-15 08:00 (UTC)
};

TEST_F(LearningTest, UpdateCreatesTheEntryStampsTheDateAndSaves) {
  // A fresh store has no learned table at all, not an empty one; the first update creates it.
  EXPECT_FALSE(app::getSettings().Learned.has_value());
  learned("blender.exe", [](Learned& l) { l.Picked++; }, "Blender");
  learned("blender.exe", [](Learned& l) { l.Picked++; });  // no name: the old one stays
  auto l = learn::learnedFor("blender.exe");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Name, "Blender");
  EXPECT_EQ(l->Picked, 2);
  // The stamp comes from the manual clock, formatted as year-month-day.
  EXPECT_EQ(l->LastUsed, "2027-01-15");
  // Checks the saved file, not just memory: an update is written out immediately, under the
  // lower-case keys learned and picked.
  EXPECT_EQ(onDisk()["learned"]["blender.exe"]["picked"], 2);
  // learnedFor gives an empty result for a key never updated and does not create an entry.
  EXPECT_FALSE(learn::learnedFor("other.exe"));
}

TEST_F(LearningTest, BoostStartCountsByWhomAndInWhichHour) {
  clock.setWall(util::fromUnixSeconds(1800000000 + 5 * 3600));  // 13:00
  // The boolean marks a manual start: two starts give Boosts 2 but Manual 1, and both land in the
  // bucket for the clock's hour.
  learn::learnBoostStart(clock, true, "a.exe", "A");
  learn::learnBoostStart(clock, false, "a.exe", "A");
  auto l = learn::learnedFor("a.exe");
  EXPECT_EQ(l->Boosts, 2);
  EXPECT_EQ(l->Manual, 1);
  EXPECT_EQ(l->Hours[13], 2);
  EXPECT_EQ(l->Name, "A");
}

TEST_F(LearningTest, SkippedMeansAutomaticAndStoppedByTheUserWithin30Seconds) {
  struct Case {
    bool automatic, byUser;
    double seconds;
    int skipped;
  } cases[] = {
      {true, true, 29, 1}, {true, true, 29.99, 1}, {true, true, 30, 0},
      {false, true, 1, 0}, {true, false, 5, 0},
  };
  // Clears all learned entries between cases so each case's counters start at zero.
  for (const auto& c : cases) {
    learn::forgetLearned();
    // A boost end counts as skipped only when it was automatic, stopped by the user and shorter
    // than 30 s. 29.99 s counts and exactly 30 s does not; a manual end or one not by the user
    // never counts.
    learn::learnBoostEnd(clock, "a.exe", c.automatic, c.byUser, c.seconds);
    auto l = learn::learnedFor("a.exe");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Skipped, c.skipped) << c.automatic << c.byUser << c.seconds;
    // The duration is added to Seconds in every case, skipped or not.
    EXPECT_DOUBLE_EQ(l->Seconds, c.seconds);
  }
}

// Takes a bare Learned with only the three workload counters set. Fewer than 20 samples in total,
// as in 19/0/0 and 5/5/9, give no guess. 10/0/10 has Both at half of 20 and answers both, while
// 11/0/10 answers cpu. With no Both samples, an even 10/10 split answers gpu.
TEST(WorkloadGuess, NeedsTwentySamples) {
  struct Case {
    int cpu, gpu, both;
    std::optional<std::string> want;
  } cases[] = {
      {19, 0, 0, std::nullopt}, {5, 5, 9, std::nullopt}, {10, 0, 10, "both"},
      {6, 5, 9, "cpu"},         {10, 10, 0, "gpu"},      {0, 20, 0, "gpu"},
      {20, 0, 0, "cpu"},        {11, 0, 10, "cpu"},      {0, 11, 10, "gpu"},
  };
  for (const auto& c : cases) {
    Learned l;
    l.CPU = c.cpu;
    l.GPU = c.gpu;
    l.Both = c.both;
    EXPECT_EQ(learn::workloadGuess(l), c.want) << c.cpu << "/" << c.gpu << "/" << c.both;
  }
}

// An unknown key scores 0 rather than failing.
TEST_F(LearningTest, PreferenceScore) {
  EXPECT_EQ(learn::preferenceScore("a.exe"), 0);
  learned("a.exe", [](Learned& l) {
    l.Picked = 2;
    l.Manual = 3;
    l.Boosts = 5;
    l.Skipped = 4;
  });
  // The expected 5 is written as its parts: 2 picks times 3, 3 manual starts times 2, 5 boosts
  // times 1, minus 4 skips times 3.
  EXPECT_EQ(learn::preferenceScore("a.exe"), 6 + 6 + 5 - 12);
}

// A null entry stands for an unknown application, and the routine flag wins over everything,
// giving 500 ms even with no entry. Otherwise no entry, or 2 boosts without skips, waits 5 s. 3
// boosts with 1 skip, or 9 with 3, wait 2 s. 3 with 2 skips, or 1 with 2, wait 20 s, and 4 with 2
// or 6 with 3 stay at 5 s.
TEST(BoostWait, FromWhatIsLearnedAndTheRoutineWindow) {
  struct Case {
    bool known;
    int boosts, skipped;
    bool routine;
    util::Millis want;
  } cases[] = {
      {false, 0, 0, false, 5000ms}, {true, 3, 1, false, 2000ms}, {true, 4, 2, false, 5000ms},
      {true, 3, 2, false, 20000ms}, {true, 1, 2, false, 20000ms}, {true, 2, 0, false, 5000ms},
      {true, 9, 3, false, 2000ms},  {true, 6, 3, false, 5000ms},  {true, 3, 2, true, 500ms},
      {false, 0, 0, true, 500ms},
  };
  for (const auto& c : cases) {
    Learned l;
    l.Boosts = c.boosts;
    l.Skipped = c.skipped;
    EXPECT_EQ(learn::requiredWait(c.known ? &l : nullptr, c.routine), c.want)
        << c.boosts << "/" << c.skipped << " routine " << c.routine;
  }
}

// The global record is set once with every switch on and a 90° limit. Each case then replaces the
// a.exe preferences and checks the merged result.
TEST_F(LearningTest, EffectiveSettingsLayTheApplicationsPreferencesOverTheGlobalOnes) {
  app::withSettings([](app::Settings& s) {
    s.PowerMode = true;
    s.KeepAwake = true;
    s.PauseHelpers = true;
    s.AutoOff = true;
    s.HeatLimitC = 90;
  });
  struct Case {
    AppPrefs prefs;
    bool powerMode, keepAwake, pauseHelpers, autoOff;
    double heat;
  } cases[] = {
      {{}, true, true, true, true, 90},
      {{false, std::nullopt, std::nullopt, std::nullopt, 0, ""}, false, true, true, true, 90},
      {{std::nullopt, false, false, false, 80, ""}, true, false, false, false, 80},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 70, ""}, true, true, true, true, 70},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 105, ""}, true, true, true, true, 105},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 110, ""}, true, true, true, true, 90},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 69.9, ""}, true, true, true, true, 90},
  };
  for (const auto& c : cases) {
    app::withSettings([&](app::Settings& s) {
      // emplace on an engaged optional rebuilds it empty, so no case inherits the previous case's
      // entry.
      s.Learned.emplace();
      (*s.Learned)["a.exe"].Prefs = c.prefs;
    });
    app::Settings e = learn::effectiveSettings("a.exe");
    EXPECT_EQ(e.PowerMode, c.powerMode);
    EXPECT_EQ(e.KeepAwake, c.keepAwake);
    EXPECT_EQ(e.PauseHelpers, c.pauseHelpers);
    EXPECT_EQ(e.AutoOff, c.autoOff);
    // A heat limit of 0 means unset. 70, 80 and 105 are applied, while 110 and 69.9 fall outside
    // the accepted range and the global 90 stays.
    EXPECT_EQ(e.HeatLimitC, c.heat) << c.prefs.HeatLimit;
    // Other applications and the global record are untouched.
    EXPECT_EQ(learn::effectiveSettings("b.exe").HeatLimitC, 90);
    EXPECT_EQ(learn::effectiveSettings("").PowerMode, true);
    EXPECT_EQ(app::getSettings().HeatLimitC, 90);
  }
}

TEST_F(LearningTest, SetAppPrefDropsPrefsThatBecameEmpty) {
  // setAppPref creates the entry if needed and saves at once. The prefs object on disk holds only
  // the fields that were set.
  learn::setAppPref(clock, "a.exe", "A", [](AppPrefs& p) { p.Workload = "gpu"; });
  ASSERT_TRUE(learn::prefsFor("a.exe"));
  EXPECT_EQ(onDisk()["learned"]["a.exe"]["prefs"], (util::json{{"workload", "gpu"}}));
  // Clearing the only set field leaves the prefs empty, and empty prefs are removed from memory
  // and from the file rather than kept as an empty object.
  learn::setAppPref(clock, "a.exe", "A", [](AppPrefs& p) { p.Workload.clear(); });
  EXPECT_FALSE(learn::prefsFor("a.exe"));
  EXPECT_FALSE(onDisk()["learned"]["a.exe"].contains("prefs"));
  // The empty key never has preferences.
  EXPECT_FALSE(learn::prefsFor(""));
  // Resetting keeps the entry but drops its preferences.
  learn::setAppPref(clock, "a.exe", "A", [](AppPrefs& p) { p.KeepAwake = false; });
  // Only the preferences go; the entry and its counters stay.
  learn::resetAppPrefs("a.exe");
  EXPECT_FALSE(learn::prefsFor("a.exe"));
  EXPECT_TRUE(learn::learnedFor("a.exe"));
  // Resetting an unknown key does nothing and creates no entry.
  learn::resetAppPrefs("nothing.exe");
  EXPECT_FALSE(learn::learnedFor("nothing.exe"));
}

// The brace order of AppPrefs is power mode, keep awake, calm helpers, turn off when idle, heat
// limit, workload. Set parts are joined with a middle dot in that order. Unset optionals, a zero
// heat limit and an unrecognised workload add nothing. The heat limit is printed even when it is
// outside the range effectiveSettings accepts.
TEST(AppPrefsText, PartsInOrder) {
  struct Case {
    AppPrefs p;
    const char* want;
  } cases[] = {
      {{}, ""},
      {{true, false, true, false, 85, "gpu"},
       "Best performance on · Keep awake off · Calm helpers on · Turn off when idle off · "
       "heat limit 85° · runs on the graphics card"},
      {{std::nullopt, std::nullopt, std::nullopt, true, 0, "cpu"},
       "Turn off when idle on · runs on the processor"},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 110, "both"},
       "heat limit 110° · runs on both"},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, "disk"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(learn::text(c.p), c.want);
  // An absent prefs object gives the same empty text as an empty one.
  EXPECT_EQ(learn::text(std::optional<AppPrefs>()), "");
}

// Seeds three learned applications, a startup app, empty restart and routine tables and both
// restart counters before forgetting.
TEST_F(LearningTest, ForgetEmptiesTheTablesAndKeepsTheRestartCount) {
  app::withSettings([](app::Settings& s) {
    s = settings_samples::settingsWithLearnedApps(3);
    s.StartupApps.emplace();
    (*s.StartupApps)["x.exe"] = {"X", 2, 1.5};
    s.Restarts.emplace();
    s.Routines.emplace();
    s.RestartCount = 7;
    s.LastBoot = 123;
  });
  learn::forgetLearned();
  app::Settings s = app::getSettings();
  ASSERT_TRUE(s.Learned && s.StartupApps);
  // Forgetting leaves these two tables present but empty, removes the restart records and routines
  // entirely, and keeps RestartCount and LastBoot.
  EXPECT_TRUE(s.Learned->empty());
  EXPECT_TRUE(s.StartupApps->empty());
  EXPECT_FALSE(s.Restarts);
  EXPECT_FALSE(s.Routines);
  EXPECT_EQ(s.RestartCount, 7);
  EXPECT_EQ(s.LastBoot, 123);
}

// Builds five entries so each row rule shows. Rows are ordered by boosts, highest first, and an
// entry with no boosts and no preferences is left out.
TEST_F(LearningTest, SummaryRowsAndSentences) {
  app::withSettings([](app::Settings& s) {
    s.Learned.emplace();
    auto& t = *s.Learned;
    // Boosted often, mostly graphics work, usually at 1 PM.
    Learned& a = t["ollama.exe"];
    a.Name = "Ollama";
    a.Boosts = 6;
    a.GPU = 20;
    a.CPU = 5;
    a.Seconds = 1199;
    a.Hours[13] = 3;
    a.Hours[9] = 3;
    a.Hours[0] = 1;
    // Often stopped, few samples.
    Learned& b = t["chrome.exe"];
    b.Name = "Chrome";
    b.Boosts = 3;
    b.Skipped = 2;
    b.CPU = 19;
    b.Hours[13] = 5;  // only 3 boosts: no usual time
    // Never boosted but with a preference.
    Learned& c = t["blender.exe"];
    c.Name = "Blender";
    c.Prefs = AppPrefs{std::nullopt, false, std::nullopt, std::nullopt, 0, ""};
    // Never boosted, no preference: left out.
    t["notepad.exe"].Name = "Notepad";
    // Midnight habit.
    Learned& d = t["reaper.exe"];
    d.Name = "REAPER";
    d.Boosts = 4;
    d.Both = 10;
    d.CPU = 10;
    d.Hours[0] = 4;
  });
  util::json rows = learn::learnedSummary();
  ASSERT_EQ(rows.size(), 4u);
  // Minutes is 1199 s cut down to 19. With 20 GPU samples of 25, the guess is the graphics card,
  // and 6 boosts without skips give the 2 s wait. Hours 9 and 13 tie at 3, and the earlier hour, 9
  // AM, is shown.
  EXPECT_EQ(rows[0], (util::json{{"key", "ollama.exe"},
                                 {"name", "Ollama"},
                                 {"boosts", 6},
                                 {"minutes", 19},
                                 {"prefs", ""},
                                 {"text",
                                  "works the graphics card · boosted 6× · Autopilot now boosts it "
                                  "after just 2 s · usually around 9 AM"}}));
  EXPECT_EQ(rows[1]["key"], "reaper.exe");
  // CPU and Both tie at 10 of 20 samples, so the guess is both; all 4 boosts fell in hour 0,
  // giving 12 AM.
  EXPECT_EQ(rows[1]["text"],
            "works the processor and graphics card · boosted 4× · Autopilot now boosts it after "
            "just 2 s · usually around 12 AM");
  EXPECT_EQ(rows[2]["key"], "chrome.exe");
  // 19 samples are too few for a guess. 2 skips out of 3 boosts raise the wait to 20 s, and the
  // row states that instead of a usual time.
  EXPECT_EQ(rows[2]["text"],
            "still learning what it works on · boosted 3× · you often stop it, so Autopilot "
            "waits 20 s");
  // Kept despite no boosts because it has a preference, which is rendered into the prefs field
  // with the same text as learn::text.
  EXPECT_EQ(rows[3]["key"], "blender.exe");
  EXPECT_EQ(rows[3]["prefs"], "Keep awake off");
  EXPECT_EQ(rows[3]["text"],
            "still learning what it works on · boosted 0× · Autopilot boosts it after 5 s of work");
}

// Ten entries with 1 to 10 boosts: only the eight most boosted remain, in descending order, so
// app1 and app2 drop.
TEST_F(LearningTest, SummaryKeepsTheEightMostBoosted) {
  app::withSettings([](app::Settings& s) {
    s.Learned.emplace();
    for (int i = 1; i <= 10; ++i) (*s.Learned)["app" + std::to_string(i)].Boosts = i;
  });
  util::json rows = learn::learnedSummary();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0]["key"], "app10");
  EXPECT_EQ(rows[7]["key"], "app3");
}

// Hour 0 is 12 AM and hour 12 is 12 PM; the rest map to 1 to 11 with the half-day suffix.
TEST(HourText, TwelveHourClock) {
  EXPECT_EQ(learn::hourText(0), "12 AM");
  EXPECT_EQ(learn::hourText(1), "1 AM");
  EXPECT_EQ(learn::hourText(11), "11 AM");
  EXPECT_EQ(learn::hourText(12), "12 PM");
  EXPECT_EQ(learn::hourText(13), "1 PM");
  EXPECT_EQ(learn::hourText(23), "11 PM");
}

}  // namespace
