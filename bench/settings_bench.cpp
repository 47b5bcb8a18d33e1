// Cost of a settings snapshot and of a change with its save, for a record with 200
// learned applications (each with preferences and hours filled).
#include <benchmark/benchmark.h>

#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace {

constexpr int kLearnedApps = 200;

struct Fixture {
  settings_samples::TempFolder dir;
  app::SettingsStore store{dir.str()};
  Fixture() {
    store.locked(
        [](app::Settings& s) { s = settings_samples::settingsWithLearnedApps(kLearnedApps); });
    store.save();
  }
};

void BM_SettingsGetCopy(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    app::Settings snap = f.store.get();
    benchmark::DoNotOptimize(snap);
  }
}
BENCHMARK(BM_SettingsGetCopy);

void BM_SettingsWithSave(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) f.store.with([](app::Settings& s) { s.Stats.Boosts++; });
  state.counters["fileBytes"] = double(app::settingsText(f.store.get()).size());
}
BENCHMARK(BM_SettingsWithSave)->Unit(benchmark::kMicrosecond);

// The part of a save that is not the disk: encoding the record.
void BM_SettingsEncode(benchmark::State& state) {
  app::Settings s = settings_samples::settingsWithLearnedApps(kLearnedApps);
  for (auto _ : state) benchmark::DoNotOptimize(app::settingsText(s));
}
BENCHMARK(BM_SettingsEncode)->Unit(benchmark::kMicrosecond);

void BM_SettingsDecode(benchmark::State& state) {
  std::string text = app::settingsText(settings_samples::settingsWithLearnedApps(kLearnedApps));
  for (auto _ : state) benchmark::DoNotOptimize(app::settingsFromJson(text));
}
BENCHMARK(BM_SettingsDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
