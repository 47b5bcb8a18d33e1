// One step of the watch over the system's start-up with 500 processes of the user's session
// (20 of them known start-up apps, calmed at the first step): the step that runs on every
// tick for up to 12 minutes after the system started. Budget: under 100 µs.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_support.h"
#include "boost/booster.h"
#include "boost/name_tables.h"
#include "boost/process_family.h"
#include "boost/startup_calming.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "learn/restart_watch.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace {

void UpdateRestartWatch500(benchmark::State& state) {
  settings_samples::TempFolder folder;
  app::SettingsStore store(folder.str());
  app::useSettingsStore(&store);
  bench_support::StepClock clock;  // never slept on: the watch never ends
  fakes::FakeProcessControl control;
  fakes::FakePower power;
  const boosting::NameTables& names = boosting::windowsNameTables();
  boosting::Booster booster(control, power, names);

  std::vector<monitor::Proc> procs;
  app::withSettings([](app::Settings& s) {
    s.StartupApps.emplace();
    for (int i = 0; i < 20; ++i) {
      const std::string name = "startup" + std::to_string(i) + ".exe";
      (*s.StartupApps)[name] = app::StartupApp{name, 3, 120};
    }
  });
  for (uint32_t i = 0; i < 500; ++i) {
    monitor::Proc p;
    p.PID = 1000 + i;
    p.Name = i < 20 ? "startup" + std::to_string(i) + ".exe"
                    : "program-number-" + std::to_string(i % 200) + ".exe";
    p.CPU = i % 3 == 0 ? 4.5 : 0.5;
    p.Session = 1;
    p.CreateTime = 5000 + i;
    procs.push_back(p);
    control.procs[p.PID] = {os::kPriorityNormal, os::Efficiency::Default, p.CreateTime};
  }
  learn::RestartWatch watch(learn::RestartWatchSetup{
      clock, std::make_shared<boosting::BoosterCalming>(booster),
      learn::StartupNames{names.processAliases, names.protectedProcesses, names.helperNames},
      [](const std::string&, const std::string&) {}, boosting::joinNames});
  watch.start(std::chrono::seconds(20));
  learn::RestartTick t{procs};
  t.systemCPU = 80;
  t.foregroundPID = 1300;
  t.session = 1;
  t.ownPID = 42;
  watch.update(t);  // calms the 20
  if (watch.calmed().size() != 20) state.SkipWithError("the known apps were not calmed");
  for (auto _ : state) watch.update(t);
  app::useSettingsStore(nullptr);
}
BENCHMARK(UpdateRestartWatch500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
