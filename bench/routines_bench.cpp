// Cost of the routine reads with a full store (200 boosted apps and 300 network apps over
// 28 days, 50 models, 1,000 clean-ups) on the real clock: Autopilot's check on every busy
// tick (routineInWindow, aim < 5 µs), the routines of one state document (routinesFor,
// aim < 200 µs), and a routine step that is not due (aim < 100 ns).
#include <benchmark/benchmark.h>

#include "learn/routine_tick.h"
#include "learn/routines.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace {

constexpr int kApps = 200, kModels = 50, kNetApps = 300, kDays = 28, kCleans = 1000;

struct Fixture {
  settings_samples::TempFolder dir;
  app::SettingsStore store{dir.str()};
  util::Clock& clock = util::systemClock();

  Fixture() {
    app::useSettingsStore(&store);
    const util::LocalTime now = clock.localNow();
    const int64_t today = util::dayNumber(now);
    app::RoutineStore r;
    r.Started = util::unixSeconds(clock.now()) - 40 * 86400;
    r.BoostDays.emplace();
    r.BoostNames.emplace();
    r.ModelDays.emplace();
    r.Cleans.emplace();
    r.Decisions.emplace();
    r.NetPeak.emplace();
    r.NetNames.emplace();
    r.NetAlerted.emplace();
    r.Done.emplace();
    for (int a = 0; a < kApps; ++a) {
      const std::string key = "app" + std::to_string(a) + ".exe";
      for (int d = 0; d < kDays; ++d) (*r.BoostDays)[key][util::dateText(today - d)] = now.hour;
      (*r.BoostNames)[key] = "App " + std::to_string(a);
      (*r.Decisions)["boost:" + key] = a % 2 == 0;
    }
    for (int m = 0; m < kModels; ++m)
      for (int d = 0; d < kDays; ++d)
        (*r.ModelDays)["model" + std::to_string(m)][util::dateText(today - d)] = 13;
    for (int n = 0; n < kNetApps; ++n) {
      const std::string key = "/usr/bin/net" + std::to_string(n);
      for (int d = 0; d < kDays; ++d) (*r.NetPeak)[key][util::dateText(today - d)] = 10 + d;
      (*r.NetNames)[key] = "Net " + std::to_string(n);
    }
    for (int c = 0; c < kCleans; ++c) (*r.Cleans)["temp"].push_back(r.Started + c * 60);
    store.locked([&](app::Settings& s) { s.Routines = std::move(r); });
  }
  ~Fixture() { app::useSettingsStore(nullptr); }
};

// An app whose boost routine is on, at its usual hour: the whole check runs.
void BM_RoutineInWindow(benchmark::State& state) {
  Fixture f;
  if (!learn::routineInWindow(f.clock, "app100.exe")) state.SkipWithError("not in the window");
  for (auto _ : state) benchmark::DoNotOptimize(learn::routineInWindow(f.clock, "app100.exe"));
}
BENCHMARK(BM_RoutineInWindow);

void BM_RoutinesFor(benchmark::State& state) {
  Fixture f;
  if (learn::routinesFor(f.clock, "boost")["items"].size() != kApps / 2)
    state.SkipWithError("the store offers less than expected");
  for (auto _ : state) benchmark::DoNotOptimize(learn::routinesFor(f.clock, "boost"));
}
BENCHMARK(BM_RoutinesFor)->Unit(benchmark::kMicrosecond);

void BM_RoutineTickNotDue(benchmark::State& state) {
  Fixture f;
  learn::RoutineStep step(learn::RoutineHost{f.clock, nullptr, [] { return false; },
                                             [](const std::string&, const std::string&) {},
                                             [](const std::string&, std::function<void()>) {}});
  step.routineTick();  // the first runs; the next 30 s of calls are not due
  for (auto _ : state) step.routineTick();
}
BENCHMARK(BM_RoutineTickNotDue);

}  // namespace

BENCHMARK_MAIN();
