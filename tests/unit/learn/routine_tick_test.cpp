// The routine step on the manual clock, with the Ollama, network, clean-up and tray sides
// played by a fake: when it records, when each routine runs, and that it writes the
// settings only when something changed.
#include <memory>

#include "learn/routine_tick.h"
#include "unit/learn/routine_fixture.h"

namespace {

using namespace std::chrono_literals;
using routinetest::RoutineTest;

// The fields the test sets (seen, preloadWorks, apps, cleaned) are returned as they are. The rest
// record each call, so a test can count asks, cleans, preloads and notices.
class FakeSides final : public learn::RoutineSides {
 public:
  // Left empty, ollama() reports nothing, so the model routine has no data.
  std::optional<learn::OllamaSeen> seen;
  bool preloadWorks = true;
  std::vector<std::string> preloads;
  // Left empty, the network side reports no apps, and only netAsks shows that it was asked.
  std::optional<std::vector<learn::NetCount>> apps;
  int netAsks = 0;
  std::optional<learn::CleanTally> cleaned;
  int cleans = 0;
  std::vector<std::pair<std::string, std::string>> notices;

  std::optional<learn::OllamaSeen> ollama() override { return seen; }
  bool preload(const std::string& model) override {
    preloads.push_back(model);
    return preloadWorks;
  }
  std::optional<std::vector<learn::NetCount>> networkApps() override {
    ++netAsks;
    return apps;
  }
  std::optional<learn::CleanTally> cleanTemp() override {
    ++cleans;
    return cleaned;
  }
  void notify(const std::string& title, const std::string& text) override {
    notices.emplace_back(title, text);
  }
};

class RoutineStepTest : public RoutineTest {
 protected:
  // Every test begins at 06:00 local on 2027-01-25, before any usual hour used here.
  RoutineStepTest() { at(2027, 1, 25, 6); }

  learn::RoutineHost host() {
    // Boosting is read through the lambda on each call, so a test can change it between ticks.
    // Sides is read when host() is called, so setting it to null before a step takes effect.
    return learn::RoutineHost{
        clock,
        sides,
        [this] { return boosting; },
        [this](const std::string& icon, const std::string& text) {
          // Log lines are the icon name, a space, then the text, as in "clock Ready for …".
          log.push_back(icon + " " + text);
        },
        [this](const std::string& name, std::function<void()> work) {
          tasks.push_back(name);
          // Work runs synchronously, so its results can be checked as soon as the tick returns.
          work();  // at once: nothing waits
        },
    };
  }
  // A store started ten days ago, with the given change.
  void readyStore(const std::function<void(app::RoutineStore&)>& change) {
    learn::routineUpdate(clock, [&](app::RoutineStore& r) {
      // Ten days back makes daysLearned at least seven, so the store is ready at once.
      r.Started = util::unixSeconds(clock.now()) - 10 * 86400;
      change(r);
    });
  }
  // Hours on the given number of days before today.
  learn::DateValues daysAt(int hour, int days = 5) {
    learn::DateValues d;
    const int64_t today = util::dayNumber(clock.localNow());
    // Only the days before today are filled, from 1 to days ago, leaving today free for the step
    // to record. The default of 5 clears the four-day minimum for a usual hour. Tests that pass 3
    // days give exactly the three earlier network days the step needs.
    for (int i = 1; i <= days; ++i) d[util::dateText(today - i)] = hour;
    return d;
  }
  // One step of a fresh routine step (its timers at "never").
  void freshStep() { learn::RoutineStep(host()).routineTick(); }

  std::shared_ptr<FakeSides> fake = std::make_shared<FakeSides>();
  // Both pointers share one object: fake keeps it for inspection even after sides is set to null.
  std::shared_ptr<learn::RoutineSides> sides = fake;
  bool boosting = false;
  std::vector<std::string> log;
  std::vector<std::string> tasks;
};

TEST_F(RoutineStepTest, TheFirstTickMakesTheStoreAndLaterStepsWaitThirtySeconds) {
  learn::RoutineStep step(host());
  fake->seen = learn::OllamaSeen{true, {"llama3:8b"}, {"llama3:8b"}};
  step.routineTick();
  ASSERT_TRUE(hasStore());
  EXPECT_EQ(saved().Started, util::unixSeconds(clock.now()));
  // The model is seen at 06:00, so 6 is recorded as today's hour.
  EXPECT_EQ(saved().ModelDays->at("llama3:8b").at("2027-01-25"), 6);
  // The wall clock set back a day changes no interval: the step still waits.
  app::withSettings([](app::Settings& s) { s.Routines->ModelDays->clear(); });
  // The wall goes back 24 hours, but the 30-second wait keeps counting from the first tick, so
  // only the 29 advanced seconds matter.
  clock.setWall(clock.now() - 24h);
  clock.advance(29s);
  step.routineTick();
  EXPECT_TRUE(saved().ModelDays->empty());
  clock.advance(1s);
  step.routineTick();
  // After 30 seconds the step records again, into the cleared map.
  EXPECT_EQ(saved().ModelDays->size(), 1u);
}

TEST_F(RoutineStepTest, ConnectionsAreRecordedEveryMinuteAtMost) {
  learn::RoutineStep step(host());
  fake->apps = std::vector<learn::NetCount>{{"firefox.exe", "Firefox", 12}};
  step.routineTick();
  EXPECT_EQ(fake->netAsks, 1);
  EXPECT_EQ(saved().NetPeak->at("firefox.exe").at("2027-01-25"), 12);
  // The raised count is only picked up at a later recording.
  fake->apps->front().count = 30;
  clock.advance(30s);
  step.routineTick();  // 30 s after the recording: not yet
  EXPECT_EQ(saved().NetPeak->at("firefox.exe").at("2027-01-25"), 12);
  clock.advance(30s);
  // Exactly 60 seconds is not enough: more than a minute must have passed since the last
  // recording.
  step.routineTick();  // 60 s: still not more than a minute
  EXPECT_EQ(saved().NetPeak->at("firefox.exe").at("2027-01-25"), 12);
  clock.advance(30s);
  step.routineTick();
  EXPECT_EQ(saved().NetPeak->at("firefox.exe").at("2027-01-25"), 30);
}

TEST_F(RoutineStepTest, ReadyLineOnceADayInsideTenMinutesAfterTheUsualHour) {
  // Blender's hours fall on 20 to 24 January. On the 27th the week is 21 to 27, which still holds
  // four days at 9, so the usual hour stays 9.
  readyStore([&](app::RoutineStore& r) {
    (*r.BoostDays)["blender.exe"] = daysAt(9);
    (*r.BoostNames)["blender.exe"] = "Blender";
    (*r.Decisions)["boost:blender.exe"] = true;
  });
  const std::string line =
      "clock Ready for Blender's usual 9 AM run – it's boosted the moment it starts";
  struct Probe {
    int day, hour, minute, second;
    size_t lines;  // log lines so far
  } probes[] = {
      {25, 8, 58, 59, 0}, {25, 8, 59, 0, 1}, {25, 9, 5, 0, 1},  // once a day
      {26, 9, 10, 0, 1},                                        // too late the next day
      {27, 9, 9, 59, 2},
  };
  for (const Probe& p : probes) {
    at(2027, 1, p.day, p.hour, p.minute, p.second);
    freshStep();
    EXPECT_EQ(log.size(), p.lines) << p.day << " " << p.hour << ":" << p.minute;
  }
  EXPECT_EQ(log.front(), line);
  // Done keeps the date of the last day the line was shown.
  EXPECT_EQ(saved().Done->at("boost:blender.exe"), "2027-01-27");
}

TEST_F(RoutineStepTest, NothingRunsWithAutopilotOffOrBeforeAWeek) {
  readyStore([&](app::RoutineStore& r) {
    (*r.BoostDays)["blender.exe"] = daysAt(9);
    (*r.Decisions)["boost:blender.exe"] = true;
    (*r.Decisions)["disk:weekly"] = true;
  });
  // At 9:01 both the ready line and the weekly clean would be due, so only the gates stop them.
  app::withSettings([](app::Settings& s) { s.Autopilot = false; });
  at(2027, 1, 25, 9, 1);
  freshStep();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(fake->cleans, 0);
  app::withSettings([&](app::Settings& s) {
    s.Autopilot = true;
    // Six days learned is not yet ready.
    s.Routines->Started = util::unixSeconds(clock.now()) - 6 * 86400;
  });
  freshStep();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(fake->cleans, 0);
  // The same store a day older: both run.
  app::withSettings([&](app::Settings& s) { s.Routines->Started -= 86400; });
  freshStep();
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(fake->cleans, 1);
}

TEST_F(RoutineStepTest, ModelRoutineLoadsTheModelEarlyWhenItCan) {
  struct Case {
    const char* what;
    int hour, minute;
    bool running;
    std::vector<std::string> loaded, installed;
    bool preloadWorks;
    bool done;
    const char* logLine;  // "" = none
  };
  // clang-format off
  const Case cases[] = {
      {"two minutes early", 12, 58, true, {}, {"llama3:8b"}, true, true,
       "brain Loaded llama3:8b for your usual 1 PM session"},
      {"half an hour late is too late", 13, 30, true, {}, {"llama3:8b"}, true, false, ""},
      {"three minutes early is too early", 12, 57, true, {}, {"llama3:8b"}, true, false, ""},
      {"Ollama not running", 13, 0, false, {}, {"llama3:8b"}, true, false, ""},
      {"not installed", 13, 0, true, {}, {"mistral"}, true, false, ""},
      {"already loaded first: done, nothing loaded", 13, 0, true, {"llama3:8b"}, {"llama3:8b"},
       true, true, ""},
      {"loaded second: loaded again", 13, 0, true, {"mistral", "llama3:8b"}, {"llama3:8b"}, true,
       true, "brain Loaded llama3:8b for your usual 1 PM session"},
      {"the load fails", 13, 0, true, {}, {"llama3:8b"}, false, true,
       "brain Couldn't load llama3:8b early"},
  };
  // clang-format on

  int day = 25;
  for (const Case& c : cases) {
    // A later day for each case keeps the clock moving forward, and resetting the store clears
    // Done from the previous case.
    at(2027, 1, ++day, c.hour, c.minute);
    app::withSettings([](app::Settings& s) { s.Routines.reset(); });
    readyStore([&](app::RoutineStore& r) {
      (*r.ModelDays)["llama3:8b"] = daysAt(13);
      (*r.Decisions)["vram:llama3:8b"] = true;
    });
    fake->seen = learn::OllamaSeen{c.running, c.loaded, c.installed};
    fake->preloadWorks = c.preloadWorks;
    fake->preloads.clear();
    log.clear();
    freshStep();
    const app::RoutineStore r = saved();
    EXPECT_EQ(r.Done->count("vram:llama3:8b") > 0, c.done) << c.what;
    // A non-empty log line also means one preload call is expected. The cases where the model is
    // already loaded first, or Ollama is absent, expect neither.
    const bool loads = c.logLine[0] != '\0';
    EXPECT_EQ(fake->preloads,
              loads ? std::vector<std::string>{"llama3:8b"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(log, loads ? std::vector<std::string>{c.logLine} : std::vector<std::string>{})
        << c.what;
  }
}

TEST_F(RoutineStepTest, WeeklyCleanRunsAtOnceThenEveryWeek) {
  readyStore([&](app::RoutineStore& r) { (*r.Decisions)["disk:weekly"] = true; });
  // 3 << 29 bytes is 1.5 × 2^30, which is logged as 1.5 GB. Below, 1 << 20 bytes rounds to 0.0 GB,
  // and one file takes the singular.
  fake->cleaned = learn::CleanTally{3, int64_t(3) << 29};
  boosting = true;
  freshStep();
  // A boost in progress holds the clean back, and nothing is recorded.
  EXPECT_EQ(fake->cleans, 0) << "not during a boost";
  boosting = false;
  freshStep();
  EXPECT_EQ(fake->cleans, 1);
  EXPECT_EQ(saved().LastClean, util::unixSeconds(clock.now()));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "sparkles Weekly cleanup: removed 3 old temporary files (1.5 GB)"}));
  // After exactly kWeekSeconds nothing runs; one more second is needed.
  clock.advance(std::chrono::seconds(learn::kWeekSeconds));
  freshStep();
  EXPECT_EQ(fake->cleans, 1) << "a week less a second";
  clock.advance(1s);
  fake->cleaned = learn::CleanTally{1, 1 << 20};
  freshStep();
  EXPECT_EQ(fake->cleans, 2);
  EXPECT_EQ(log.back(), "sparkles Weekly cleanup: removed 1 old temporary file (0.0 GB)");
  clock.advance(8 * 24h);
  fake->cleaned = learn::CleanTally{0, 0};
  freshStep();
  EXPECT_EQ(fake->cleans, 3);
  // The third clean did run, but with zero files it adds no log line.
  EXPECT_EQ(log.size(), 2u) << "a clean that removed nothing logs nothing";
}

TEST_F(RoutineStepTest, WithoutACleanUpTheWeeklyStepOnlyNotesTheTime) {
  readyStore([&](app::RoutineStore& r) { (*r.Decisions)["disk:weekly"] = true; });
  // The step is now built without sides: it cannot clean, yet it still sets LastClean, and it
  // starts no task.
  sides = nullptr;
  freshStep();
  EXPECT_EQ(saved().LastClean, util::unixSeconds(clock.now()));
  EXPECT_TRUE(tasks.empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(RoutineStepTest, OneManualCleanIsNoHabitYet) {
  // A single recorded clean is not enough for the disk habit; a second, recorded now, makes it
  // one.
  readyStore([&](app::RoutineStore& r) { (*r.Cleans)["temp"] = {1}; });
  EXPECT_TRUE(learn::found(saved(), clock).empty());
  learn::routineRecordClean(clock);
  ASSERT_EQ(learn::found(saved(), clock).size(), 1u);
  EXPECT_EQ(learn::found(saved(), clock)[0].id, "disk:weekly");
}

TEST_F(RoutineStepTest, UnusualNetworkActivityAgainstTheAppsUsualDays) {
  struct Case {
    const char* what;
    std::vector<int> earlier;  // peaks on the days before today
    int now;
    bool warned;
  } cases[] = {
      {"45 against 14", {14, 14, 14}, 45, true},
      {"45 against 15", {15, 15, 15}, 45, false},
      {"39 is never enough", {1, 1, 1}, 39, false},
      {"40 against 13", {13, 13, 13}, 40, true},
      {"two earlier days are too few", {1, 1}, 100, false},
      {"integer average 14 of 13 14 15 16", {13, 14, 15, 16}, 43, true},
  };
  int day = 25;
  for (const Case& c : cases) {
    at(2027, 1, ++day, 12);
    // Resetting the store clears NetAlerted and the peaks of the previous case.
    app::withSettings([](app::Settings& s) { s.Routines.reset(); });
    const std::string today = util::dateText(clock.localNow());
    readyStore([&](app::RoutineStore& r) {
      learn::DateValues& peaks = (*r.NetPeak)["firefox.exe"];
      for (size_t i = 0; i < c.earlier.size(); ++i)
        peaks[util::dateText(util::dayNumber(clock.localNow()) - 1 - int64_t(i))] = c.earlier[i];
      peaks[today] = 1000;  // today's own peak is no part of the usual
      (*r.Decisions)["network:unusual"] = true;
    });
    fake->apps = std::vector<learn::NetCount>{{"firefox.exe", "Firefox", c.now}};
    fake->notices.clear();
    log.clear();
    freshStep();
    EXPECT_EQ(saved().NetAlerted->count("firefox.exe") > 0, c.warned) << c.what;
    EXPECT_EQ(log.size(), c.warned ? 1u : 0u) << c.what;
    EXPECT_EQ(fake->notices.size(), c.warned ? 1u : 0u) << c.what;
  }
}

TEST_F(RoutineStepTest, AnUnusualAppIsReportedOnceADayWithANotice) {
  readyStore([&](app::RoutineStore& r) {
    (*r.NetPeak)["firefox.exe"] = daysAt(14, 3);
    (*r.Decisions)["network:unusual"] = true;
  });
  fake->apps = std::vector<learn::NetCount>{{"firefox.exe", "Firefox", 45}};
  learn::RoutineStep step(host());
  step.routineTick();
  const std::string text = "Firefox has 45 connections open – it usually has about 14";
  EXPECT_EQ(log, (std::vector<std::string>{"warn " + text}));
  ASSERT_EQ(fake->notices.size(), 1u);
  EXPECT_EQ(fake->notices[0].first, "Firefox is much busier online than usual");
  EXPECT_EQ(fake->notices[0].second, text + ". Open the Network tab to see where it connects.");
  EXPECT_EQ(saved().NetAlerted->at("firefox.exe"), "2027-01-25");
  // Ten minutes and a second later it checks again, and keeps quiet for the rest of the day.
  const int asked = fake->netAsks;
  // A re-check is only due once more than ten minutes have passed. NetAlerted already holds
  // today's date, so the same app is not reported again.
  clock.advance(601s);
  step.routineTick();
  EXPECT_GT(fake->netAsks, asked);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(RoutineStepTest, ADayOfStepsWritesOnlyWhenSomethingChanged) {
  readyStore([&](app::RoutineStore& r) {
    (*r.BoostDays)["blender.exe"] = daysAt(9);  // a habit, not turned on
    (*r.NetPeak)["firefox.exe"] = daysAt(14, 3);
    (*r.Decisions)["network:unusual"] = true;  // on, but nothing unusual happens
  });
  // Starting at 00:00:05, the loop below ticks once a second up to 23:59:55.
  at(2027, 1, 26, 0, 0, 5);
  fake->seen = learn::OllamaSeen{true, {"llama3:8b"}, {"llama3:8b"}};
  fake->apps = std::vector<learn::NetCount>{{"firefox.exe", "Firefox", 12}};
  learn::RoutineStep step(host());
  const int before = writes;
  int steps = 0;
  for (int second = 0; second < 86390; ++second) {  // until 23:59:55
    const int seen = fake->netAsks;
    step.routineTick();
    // Counts the ticks in which the network was asked again.
    steps += fake->netAsks > seen ? 1 : 0;
    clock.advance(1s);
  }
  // The model's first load and the connections' first peak of the day, nothing else.
  EXPECT_EQ(writes - before, 2);
  EXPECT_GT(steps, 500) << "the step kept looking all day";
  const app::RoutineStore r = saved();
  // The model is first seen just after midnight, so hour 0 is kept.
  EXPECT_EQ(r.ModelDays->at("llama3:8b").at("2027-01-26"), 0);
  EXPECT_EQ(r.NetPeak->at("firefox.exe").at("2027-01-26"), 12);
  EXPECT_TRUE(log.empty());
}

}  // namespace
