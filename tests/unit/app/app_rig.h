#pragma once
// An App over fake system facilities and a manual clock: processes are started, given a
// processor and graphics load, and stopped; each tick advances the clock and moves their
// counters by that load, so the real monitors turn them into the figures the rules read.
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "app/app.h"
#include "boost/name_tables.h"
#include "settings/settings_store.h"
#include "fakes/fake_counters.h"
#include "fakes/fake_gpu.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "fakes/fake_processes.h"
#include "fakes/manual_clock.h"
#include "unit/api/test_server.h"
#include "unit/app/settings_samples.h"

namespace apprig {

using namespace std::chrono_literals;

inline constexpr uint32_t kOwnPID = 4242;  // apitest::FakeSystem's answer
inline constexpr uint32_t kSession = 1;
inline constexpr uint64_t kSecond100ns = 10'000'000;

struct Load {
  double cpu = 0;  // percent of the whole machine
  double gpu = 0;
};

class AppRig {
 public:
  explicit AppRig(const boosting::NameTables& names = boosting::windowsNameTables(),
                  bool withBoosting = true)
      : store(folder.str()) {
    app::useSettingsStore(&store);
    counters = new fakes::FakeCounters;
    counters->facts.logicalCores = 1;  // processor % is then busy time over elapsed time
    processes = new fakes::FakeProcesses;
    gpu = new fakes::FakeGpu;
    platform.counters.reset(counters);
    platform.processes.reset(processes);
    platform.gpu.reset(gpu);
    platform.system.reset(new apitest::FakeSystem);
    if (withBoosting) {
      control = new fakes::FakeProcessControl;
      power = new fakes::FakePower;
      platform.processControl.reset(control);
      platform.power.reset(power);
    }
    // The program itself runs in the user's session.
    start(kOwnPID, "Quorvane+.exe", 1);
    makeApp(names);
  }
  ~AppRig() { app::useSettingsStore(nullptr); }

  // Builds the record again (e.g. after adapters were added).
  void makeApp(const boosting::NameTables& names = boosting::windowsNameTables()) {
    a = app::newApp(platform, clock, names);
  }

  void start(uint32_t pid, const std::string& name, int64_t created = 1000, uint32_t ppid = 0,
             uint32_t session = kSession) {
    os::procRaw p = fakes::FakeProcesses::proc(pid, created, 0, 0, 0, name);
    p.PPID = ppid;
    p.Session = session;
    p.PrivateWS = 100 << 20;
    processes->table.push_back(p);
    if (control) control->procs[pid].created = created;
  }
  void stop(uint32_t pid) {
    std::erase_if(processes->table, [&](const os::procRaw& p) { return p.PID == pid; });
    loads.erase(pid);
    if (control) control->procs.erase(pid);
  }
  os::procRaw& raw(uint32_t pid) {
    for (auto& p : processes->table)
      if (p.PID == pid) return p;
    throw std::logic_error("no such process");
  }
  void load(uint32_t pid, double cpu, double gpuPct = 0) { loads[pid] = {cpu, gpuPct}; }
  void memory(uint32_t pid, uint64_t bytes) { raw(pid).PrivateWS = bytes; }
  void temperature(double c) { counters->next.tempsC = {c}; }
  void noTemperature() { counters->next.tempsC.clear(); }

  // Lets d pass with every process working at its load, then runs one tick.
  void tick(util::Millis d = 1000ms) {
    clock.advance(d);
    gpu->next.engines.clear();
    for (auto& p : processes->table) {
      auto it = loads.find(p.PID);
      if (it == loads.end()) continue;
      p.CPUTime += uint64_t(std::llround(it->second.cpu / 100.0 * double(d.count()) * 10'000.0));
      if (it->second.gpu > 0)
        gpu->next.engines.push_back(fakes::FakeGpu::percent(p.PID, "gpu0", "3D", it->second.gpu));
    }
    a->tick();
  }
  // n ticks of d each.
  void ticks(int n, util::Millis d = 1000ms) {
    for (int i = 0; i < n; ++i) tick(d);
  }

  // The activity log's texts, newest first.
  std::vector<std::string> logTexts() {
    std::vector<std::string> out;
    for (const auto& line : a->activity) out.push_back(line.Icon + " " + line.Text);
    return out;
  }
  app::Settings settings() { return app::getSettings(); }

  settings_samples::TempFolder folder;
  app::SettingsStore store;
  fakes::ManualClock clock;
  os::Platform platform;
  fakes::FakeCounters* counters = nullptr;
  fakes::FakeProcesses* processes = nullptr;
  fakes::FakeGpu* gpu = nullptr;
  fakes::FakeProcessControl* control = nullptr;
  fakes::FakePower* power = nullptr;
  std::map<uint32_t, Load> loads;
  std::unique_ptr<app::App> a;
};

}  // namespace apprig
