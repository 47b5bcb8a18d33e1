// Cost of a settings snapshot and of a change with its save, for a record with 200
// learned applications (each with preferences and hours filled), and for a large record
// of 40,000: a save there should stay under 150 ms, and a reader of a few fields (as
// /api/state is) should never wait for a save's encoding or its disk. The large save ends
// with the disk flushing about 29 MB, which the disk decides: run with TMPDIR=/dev/shm to see
// the program's own part (copy, encoding, write, rename) alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace {

constexpr int kLearnedApps = 200;

constexpr int kManyLearnedApps = 40000;

struct Fixture {
  settings_samples::TempFolder dir;
  app::SettingsStore store{dir.str()};
  explicit Fixture(int apps = kLearnedApps) {
    store.locked([apps](app::Settings& s) { s = settings_samples::settingsWithLearnedApps(apps); });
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

// A change and its whole save (copy, encoding, write, flush, rename) at 40,000 entries.
void BM_SettingsWithSaveLarge(benchmark::State& state) {
  Fixture f(kManyLearnedApps);
  for (auto _ : state) f.store.with([](app::Settings& s) { s.Stats.Boosts++; });
  state.counters["fileMB"] = double(app::settingsText(f.store.get()).size()) / 1e6;
}
BENCHMARK(BM_SettingsWithSaveLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SettingsEncodeLarge(benchmark::State& state) {
  app::Settings s = settings_samples::settingsWithLearnedApps(kManyLearnedApps);
  for (auto _ : state) benchmark::DoNotOptimize(app::settingsText(s));
}
BENCHMARK(BM_SettingsEncodeLarge)->Unit(benchmark::kMillisecond);

// Reading two fields under the settings lock, as the state document does, while another
// thread saves the 40,000-entry record over and over: maxWaitMs is the longest read.
void BM_SettingsReadDuringSaves(benchmark::State& state) {
  Fixture f(kManyLearnedApps);
  std::atomic<bool> stop{false};
  std::atomic<int> saves{0};
  std::thread saver([&] {
    while (!stop.load()) {
      f.store.with([](app::Settings& s) { s.Stats.Boosts++; });
      saves.fetch_add(1);
    }
  });
  double maxWaitMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bool v = f.store.read([](const app::Settings& s) { return s.MatchWallpaper && s.WidgetOn; });
    benchmark::DoNotOptimize(v);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    maxWaitMs = std::max(maxWaitMs, ms);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop.store(true);
  saver.join();
  state.counters["maxWaitMs"] = maxWaitMs;
  state.counters["savesDuring"] = saves.load();
}
BENCHMARK(BM_SettingsReadDuringSaves)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
