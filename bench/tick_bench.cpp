// Cost of one full tick of the App record over fake system facilities holding 500
// processes: the system and process sample, grouping, the target, Autopilot and a
// hold-back pass, with a boost running and 200 applications learned in the settings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "settings/settings_store.h"
#include "bench_support.h"
#include "fakes/fake_counters.h"
#include "fakes/fake_gpu.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "fakes/fake_processes.h"
#include "unit/app/settings_samples.h"

namespace {

using namespace std::chrono_literals;

constexpr int kProcesses = 500;
constexpr int kApps = 120;           // distinct programs among them
constexpr int kBusyBackground = 20;  // held back while boosting
constexpr int kLearnedApps = 200;
constexpr uint32_t kOwnPID = 7;
constexpr uint32_t kTargetPID = 1000;

struct Machine : bench_support::FakeMachine {
  std::unique_ptr<app::App> a;

  Machine() : FakeMachine(kOwnPID) {
    store.locked([](app::Settings& s) { s = settings_samples::settingsWithLearnedApps(kLearnedApps); });
    gpu->list = {{"NVIDIA GeForce RTX 4070", 0x10DE, "dgpu", 12ull << 30, 8ull << 30, false}};

    for (int i = 0; i < kProcesses - 1; ++i) {
      uint32_t pid = kTargetPID + uint32_t(i);
      std::string name = i < 8 ? "blender.exe" : "app" + std::to_string(i % kApps) + ".exe";
      if (i % 50 == 9) name = "onedrive.exe";
      if (i % 50 == 10) name = "svchost.exe";
      auto p = fakes::FakeProcesses::proc(pid, 1000 + i, 0, 0, 0, name);
      p.Session = i % 25 == 24 ? 0 : 1;
      p.PPID = i < 8 ? kTargetPID : 1;
      p.PrivateWS = uint64_t(50 + i) << 20;
      processes->table.push_back(p);
      control->procs[pid];
    }
    for (auto& p : processes->table) p.Session = p.PID == kOwnPID ? 1 : p.Session;
    a = app::newApp(platform, clock);
    step();
    step();
    a->toggleBoost();  // takes the App lock itself
  }
  ~Machine() { app::useSettingsStore(nullptr); }

  // A second of work: the target and a few background programs busy, graphics on the target.
  void advance() {
    clock.sleep(1000ms);
    gpu->next.engines.clear();
    int i = 0;
    for (auto& p : processes->table) {
      if (p.PID == kOwnPID) continue;
      if (i < 8) p.CPUTime += 4'000'000;                       // the target's processes
      else if (i < 8 + kBusyBackground) p.CPUTime += 8'000'000;  // busy background: 5 %
      else p.CPUTime += 1000;
      ++i;
    }
    gpu->next.engines.push_back(fakes::FakeGpu::percent(kTargetPID, "dgpu", "3D", 70));
    gpu->next.engines.push_back(fakes::FakeGpu::percent(kTargetPID + 30, "dgpu", "3D", 5));
  }
  void step() {
    advance();
    a->tick();
  }
};

// One full tick with the hold-back pass due.
void BM_TickWhileBoosting(benchmark::State& state) {
  Machine m;
  for (auto _ : state) {
    state.PauseTiming();
    m.advance();
    {
      std::lock_guard lock(m.a->mu);
      m.a->lastHold.reset();  // every tick pays for the pass here, not one in three
    }
    state.ResumeTiming();
    m.a->tick();
  }
  state.counters["groups"] = double(m.a->groups.size());
  state.counters["heldBack"] = double(m.a->booster.heldBack.size());
  state.counters["boosting"] = m.a->boostActive ? 1 : 0;
}
BENCHMARK(BM_TickWhileBoosting)->Unit(benchmark::kMicrosecond);

// The same machine watching, without a boost.
void BM_TickWatching(benchmark::State& state) {
  Machine m;
  m.a->endBoost("", "");  // takes the App lock itself
  app::withSettings([](app::Settings& s) { s.Autopilot = false; });
  for (auto _ : state) {
    state.PauseTiming();
    m.advance();
    state.ResumeTiming();
    m.a->tick();
  }
  state.counters["boosting"] = m.a->boostActive ? 1 : 0;
}
BENCHMARK(BM_TickWatching)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
