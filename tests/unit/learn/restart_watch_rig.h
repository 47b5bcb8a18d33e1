/*
 * Builds one RestartWatch the way the program would, with the Booster's calming, the name tables,
 * a log callback that joins icon and text with a space, and optionally a service check backed by a
 * fake. Tests list processes with run and end, mark apps as known with knownBusy, then call start
 * and step. Each step builds a RestartTick from the current process list and the rig's foreground
 * and boost state. The rig registers its store as the global settings store, so saved records are
 * read back through settings().
 */
#pragma once
// A watch over a Booster over fake process controls, on a manual clock and a store of its
// own: processes are listed with a processor load, and each step advances the clock.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "boost/booster.h"
#include "boost/name_tables.h"
#include "boost/process_family.h"
#include "boost/startup_calming.h"
#include "fakes/fake_power.h"
#include "fakes/fake_process_control.h"
#include "fakes/fake_system_services.h"
#include "fakes/manual_clock.h"
#include "learn/restart_watch.h"
#include "settings/settings_store.h"
#include "unit/app/settings_samples.h"

namespace restartrig {

using namespace std::chrono_literals;

inline constexpr uint32_t kUser = 1;
inline constexpr uint32_t kOwnPID = 4242;

// Takes the alias, protected and helper lists from the Windows name tables, so the tests use the
// program's real lists.
inline learn::StartupNames names() {
  const boosting::NameTables& t = boosting::windowsNameTables();
  return {t.processAliases, t.protectedProcesses, t.helperNames};
}

class WatchRig {
 public:
  // Members are built in declaration order, so folder, control and power exist before store and
  // booster use them.
  explicit WatchRig(bool withServices = true)
      : store(folder.str()), booster(control, power, boosting::windowsNameTables()) {
    app::useSettingsStore(&store);
    learn::RestartWatchSetup s{clock, std::make_shared<boosting::BoosterCalming>(booster), names(),
                               [this](const std::string& icon, const std::string& text) {
                                 log.push_back(icon + " " + text);
                               },
                               boosting::joinNames};
    // Without services, the watch gets no isService check and treats no process as a service.
    if (withServices)
      s.isService = [this](uint32_t pid, int64_t ct) { return services.isSystemService(pid, ct); };
    watch = std::make_unique<learn::RestartWatch>(std::move(s));
  }
  ~WatchRig() { app::useSettingsStore(nullptr); }

  // A process of the user's session (or another), at a processor load.
  void run(uint32_t pid, const std::string& name, double cpu = 0, uint32_t session = kUser,
           int64_t created = 1000) {
    // Drops an earlier process with the same pid, so calling run again models the pid being taken
    // by a new process. A different created time marks that process as new.
    std::erase_if(procs, [&](const monitor::Proc& p) { return p.PID == pid; });
    monitor::Proc p;
    p.PID = pid;
    p.Name = name;
    p.CPU = cpu;
    p.Session = session;
    p.CreateTime = created;
    procs.push_back(p);
    // Every run resets the fake control to normal priority and default efficiency.
    control.procs[pid] = {os::kPriorityNormal, os::Efficiency::Default, created};
  }
  void end(uint32_t pid) {
    std::erase_if(procs, [&](const monitor::Proc& p) { return p.PID == pid; });
    control.procs.erase(pid);
  }
  // Seen busy in earlier start-ups: calmed from now on.
  void knownBusy(const std::string& key, const std::string& name, int seen = 2) {
    app::withSettings([&](app::Settings& s) {
      if (!s.StartupApps) s.StartupApps.emplace();
      (*s.StartupApps)[key] = app::StartupApp{name, seen, 100};
    });
  }
  bool start(util::Millis uptime = 20s) { return watch->start(uptime); }
  // d passes, then one step with the machine at systemCPU.
  void step(double systemCPU = 50, util::Millis d = 1s) {
    // The clock advances before the tick, so the first step after start already covers d.
    clock.advance(d);
    learn::RestartTick t{procs};
    t.systemCPU = systemCPU;
    t.foregroundPID = control.foreground;
    t.boostActive = boostActive;
    t.session = kUser;
    t.ownPID = kOwnPID;
    watch->update(t);
  }
  void steps(int n, double systemCPU = 50, util::Millis d = 1s) {
    for (int i = 0; i < n; ++i) step(systemCPU, d);
  }
  uint32_t priority(uint32_t pid) { return control.procs.at(pid).priority; }
  os::Efficiency efficiency(uint32_t pid) { return control.procs.at(pid).efficiency; }
  app::Settings settings() { return app::getSettings(); }

  settings_samples::TempFolder folder;
  app::SettingsStore store;
  fakes::ManualClock clock;
  fakes::FakeProcessControl control;
  fakes::FakePower power;
  fakes::FakeSystemServices services;
  boosting::Booster booster;
  std::unique_ptr<learn::RestartWatch> watch;
  std::vector<monitor::Proc> procs;
  std::vector<std::string> log;
  bool boostActive = false;
};

}  // namespace restartrig
