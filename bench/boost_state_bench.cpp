// Cost of building the Boost tab's section of the state document, as each poll does: 300
// applications to choose from and to scan for idle memory users, a full activity log of 60
// lines, 8 learned applications, a boost running with background apps held back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "api/boost_state.h"
#include "api/server.h"
#include "app/app.h"
#include "settings/settings_store.h"
#include "bench_support.h"
#include "fakes/fake_counters.h"
#include "fakes/fake_gpu.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_registry.h"
#include "unit/app/settings_samples.h"

namespace {

using namespace std::chrono_literals;

constexpr int kApps = 300;
constexpr int kLearnedApps = 8;
constexpr uint32_t kOwnPID = 7;
constexpr uint32_t kFirstPID = 1000;

struct Machine : bench_support::FakeMachine {
  std::unique_ptr<app::App> a;
  std::unique_ptr<api::Server> server;

  Machine() : FakeMachine(kOwnPID) {
    store.locked([](app::Settings& s) {
      s.Learned.emplace();
      for (int i = 0; i < kLearnedApps; ++i)
        (*s.Learned)["app" + std::to_string(i) + ".exe"] = settings_samples::learnedApp(i);
    });
    counters->next.memoryOk = true;
    counters->next.memory.TotalPhys = 32ull << 30;
    counters->next.memory.AvailPhys = 12ull << 30;
    counters->space = os::DiskSpace{300ull << 30, 1000ull << 30};
    gpu->list = {{"Intel UHD 770", 0x8086, "igpu", 128ull << 20, 16ull << 30, false}};
    platform.registry.reset(new fakes::FakeRegistry);

    for (int i = 0; i < kApps; ++i) {
      const uint32_t pid = kFirstPID + uint32_t(i);
      auto p = fakes::FakeProcesses::proc(pid, 1000 + i, 0, 0, 0, "app" + std::to_string(i) + ".exe");
      p.Session = 1;
      p.PrivateWS = uint64_t(20 + (i * 37) % 3000) << 20;  // 20 MB to 3 GB
      processes->paths[{pid, 1000 + i}] = "C:\\Program Files\\App " + std::to_string(i) + "\\app.exe";
      processes->table.push_back(p);
      control->procs[pid];
    }
    processes->table.front().Session = 1;
    a = app::newApp(platform, clock);
    server.reset(new api::Server{platform, std::string(32, 'a'), 47811, a.get()});
    step();
    step();
    a->toggleBoost();  // takes the App lock itself
    std::lock_guard lock(a->mu);
    for (int i = 0; i < 60; ++i) a->log("tortoise", "Slowed busy background apps: app" + std::to_string(i));
  }
  ~Machine() { app::useSettingsStore(nullptr); }

  // A second of work: the first application busy, twenty more a little.
  void step() {
    clock.sleep(1000ms);
    for (auto& p : processes->table) {
      if (p.PID == kFirstPID) p.CPUTime += 80'000'000;  // 50 % of 16 processors
      else if (p.PID < kFirstPID + 21) p.CPUTime += 8'000'000;  // 5 %
    }
    a->tick();
  }
};

void BM_BoostSection(benchmark::State& state) {
  Machine m;
  size_t bytes = 0;
  for (auto _ : state) {
    util::json section = api::boostState(*m.server);
    bytes = section.size();
    benchmark::DoNotOptimize(section);
  }
  state.counters["groups"] = double(m.a->groups.size());
  state.counters["activity"] = double(m.a->activity.size());
  state.counters["keys"] = double(bytes);
  state.counters["boosting"] = m.a->boostActive ? 1 : 0;
}
BENCHMARK(BM_BoostSection)->Unit(benchmark::kMicrosecond);

// The same section written as the page receives it.
void BM_BoostSectionAsText(benchmark::State& state) {
  Machine m;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = util::toJsonText(api::boostState(*m.server));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_BoostSectionAsText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
