#pragma once
// Pieces the benchmarks of the App record share: a clock that only moves when slept on,
// a system whose own process id is given, and a machine of fakes around them.
#include <cstdint>
#include <string>

#include "settings/settings_store.h"
#include "fakes/fake_counters.h"
#include "fakes/fake_gpu.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "fakes/fake_processes.h"
#include "os/platform.h"
#include "os/system.h"
#include "unit/app/settings_samples.h"
#include "util/clock.h"

namespace bench_support {

// A clock that moves by what is slept; the benchmarks never wait.
class StepClock final : public util::Clock {
 public:
  util::WallTime now() const override { return util::fromUnixSeconds(1800000000) + elapsed_; }
  util::MonoTime monotonic() const override { return util::MonoTime{} + elapsed_; }
  util::LocalTime local(util::WallTime) const override { return {2027, 1, 15, 8, 0, 0, 5}; }
  void sleep(util::Millis d) override { elapsed_ += d; }

 private:
  util::Millis elapsed_{0};
};

class OwnSystem final : public os::System {
 public:
  explicit OwnSystem(uint32_t ownPid) : ownPid_(ownPid) {}
  bool isAdmin() override { return false; }
  std::string exePath() override { return {}; }
  int driveType(const std::string&) override { return os::DriveFixed; }
  std::string volumeLabel(const std::string&) override { return {}; }
  os::PowerStatus powerStatus() override { return {}; }
  uint32_t ownPid() override { return ownPid_; }

 private:
  uint32_t ownPid_;
};

// A machine of fake facilities with this program's own process in its table and the
// settings in a temporary folder; each benchmark adds its processes and settings.
struct FakeMachine {
  settings_samples::TempFolder dir;
  app::SettingsStore store{dir.str()};
  StepClock clock;
  os::Platform platform;
  fakes::FakeCounters* counters = new fakes::FakeCounters;
  fakes::FakeProcesses* processes = new fakes::FakeProcesses;
  fakes::FakeGpu* gpu = new fakes::FakeGpu;
  fakes::FakeProcessControl* control = new fakes::FakeProcessControl;

  explicit FakeMachine(uint32_t ownPid) {
    app::useSettingsStore(&store);
    counters->facts.logicalCores = 16;
    counters->next.cpu = {true, 0, 0};
    counters->next.tempsC = {61};
    platform.counters.reset(counters);
    platform.processes.reset(processes);
    platform.gpu.reset(gpu);
    platform.processControl.reset(control);
    platform.power.reset(new fakes::FakePower);
    platform.system.reset(new OwnSystem(ownPid));
    processes->table.push_back(fakes::FakeProcesses::proc(ownPid, 1, 0, 0, 0, "Quorvane+.exe"));
  }
};

}  // namespace bench_support
