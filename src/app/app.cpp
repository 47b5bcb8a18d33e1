#include "app/app.h"

#include "app/tick_pacer.h"
#include "app/workload.h"
#include "learn/app_prefs.h"

namespace app {

App::App(os::Platform& platform, util::Clock& clk, const NameTables& nameTable)
    : os_(platform),
      clock(clk),
      names(nameTable),
      hw(monitor::detectHardware(os_.counters(), os_.gpu())),
      sys(os_.counters(), os_.gpu(), clk),
      procs(os_.processes(), clk, hw.LogicalCores),
      details(os_.processes()),
      booster(os_.control(), os_.power(), nameTable) {
  ownPID = platform.system ? platform.system->ownPid() : 0;
  systemDrive_ = os_.counters().systemDrive();
}

std::unique_ptr<App> newApp(os::Platform& platform, util::Clock& clock, const NameTables& names) {
  return std::make_unique<App>(platform, clock, names);
}

void App::run() {
  // The Ollama poll task starts here, ahead of the first tick, once the Ollama client exists.
  TickPacer pacer(clock.monotonic());
  for (;;) {
    util::Millis wait = pacer.waitFrom(clock.monotonic());
    if (wait.count() > 0) clock.sleep(wait);
    try {
      tick();
    } catch (...) {
      // One failed pass must not end the loop; the next second tries again.
    }
    pacer.ticked(clock.monotonic());
  }
}

void App::tick() {
  // Sampling makes slow system calls: done before the lock, so the page never waits on it.
  monitor::SystemStats sample = sys.update();
  procs.update(sample.GPU);
  std::vector<monitor::Proc> snapshot = procs.snapshot();

  std::lock_guard lock(mu);
  ++ticks;
  stats = std::move(sample);
  findOwnSession(snapshot);
  groups = buildGroups(snapshot);
  updateTarget();
  followTargetWorkload();
  updateAutopilot();
  updateWarnings();
  updateBottleneck();
  // The watch over the system's start-up takes its turn here (with the snapshot).
  // Learned routines take their turn here.
  // Every third tick, Autopilot for Ollama takes its turn here.
}

void App::findOwnSession(const std::vector<monitor::Proc>& snapshot) {
  if (session != 0) return;
  for (const auto& p : snapshot) {
    if (p.PID == ownPID) {
      session = p.Session;
      return;
    }
  }
}

void App::followTargetWorkload() {
  const std::string key = target ? target->Key : std::string();
  if (key != lastTargetKey) {
    lastTargetKey = key;
    workloadChoice = "auto";
    if (auto prefs = learn::prefsFor(key); prefs && !prefs->Workload.empty())
      workloadChoice = prefs->Workload;
  }
  if (target) workload = classifyWorkload(target->CPU, target->GPU, workload);
}

void App::log(const std::string& icon, const std::string& text) {
  addActivity(activity, Activity{clock.now(), icon, text});
}

void App::rollDay(Settings& s) const {
  std::string today = util::dateText(clock.localNow());
  if (s.Stats.Day == today) return;
  s.Stats = DayStats{};
  s.Stats.Day = today;
}

bool App::alive(uint32_t pid, int64_t createTime) const {
  auto p = procs.get(pid);
  return p && p->CreateTime == createTime;
}

boosting::AliveTest App::aliveTest() const {
  return [this](uint32_t pid, int64_t createTime) { return alive(pid, createTime); };
}

}  // namespace app
