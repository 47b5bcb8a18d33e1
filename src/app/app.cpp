#include "app/app.h"

#include "app/tick_pacer.h"
#include "app/workload.h"
#include "learn/app_prefs.h"
#include "settings/day_stats.h"

namespace app {

App::App(os::Platform& platform, util::Clock& clk, const boosting::NameTables& nameTable,
         const std::string& ollamaAddress)
    : os_(platform),
      ollamaParts_(platform),
      clock(clk),
      names(nameTable),
      hw(monitor::detectHardware(os_.counters(), os_.gpu())),
      sys(os_.counters(), os_.gpu(), clk),
      procs(os_.processes(), clk, hw.LogicalCores),
      details(os_.processes()),
      booster(os_.control(), os_.power(), nameTable),
      ollama(std::make_unique<ai::Ollama>(ollamaParts_.http(), ollamaParts_.environment(),
                                          ollamaParts_.programs(), clk, ollamaAddress)),
      ollamaKey(ai::ollamaKey(nameTable)),
      stepTimer(clk) {
  ownPID = platform.system ? platform.system->ownPid() : 0;
  systemDrive_ = os_.counters().systemDrive();
  // The page may ask before the first tick: it gets the system's first reading.
  stats = sys.last();
  publish();
}

std::unique_ptr<App> newApp(os::Platform& platform, util::Clock& clock,
                            const boosting::NameTables& names, const std::string& ollamaAddress) {
  return std::make_unique<App>(platform, clock, names, ollamaAddress);
}

void App::run(const util::StopToken& stop) {
  // The Ollama poll starts first: at once, then every 2 s, on a task of its own.
  util::startTask("ollama poll", [this](const util::StopToken& s) { ollama->runPoll(s); });
  TickPacer pacer(clock.monotonic());
  while (!stop.stopRequested()) {
    util::Millis wait = pacer.waitFrom(clock.monotonic());
    if (wait.count() > 0) clock.sleep(wait);
    if (stop.stopRequested()) return;
    try {
      tick();
    } catch (...) {
      // One failed pass must not end the loop; the next second tries again.
    }
    pacer.ticked(clock.monotonic());
  }
}

void App::tick() {
  StepTimer& timer = stepTimer;
  timer.begin();
  // Sampling makes slow system calls: done before the lock, so the page never waits on it.
  monitor::SystemStats sample;
  std::vector<monitor::Proc> snapshot;
  timer.run("system sample", [&] { sample = sys.update(); });
  timer.run("process sample", [&] {
    procs.update(sample.GPU);
    snapshot = procs.snapshot();
  });

  {
    std::unique_lock lock(mu);
    ++ticks;
    stats = std::move(sample);
    findOwnSession(snapshot);
    timer.run("groups", [&] { groups = buildGroups(snapshot); });
    timer.run("target", [&] {
      updateTarget();
      followTargetWorkload();
    });
    timer.run("autopilot", [&] { updateAutopilot(); });
    // What the target and Autopilot decided to start or end is made without the lock.
    timer.run("boost changes", [&] { settle(lock); });
    timer.run("status", [&] {
      updateWarnings();
      updateBottleneck();
    });
    if (ticks % 3 == 0) timer.run("ollama autopilot", [&] { updateOllamaAutopilot(); });
    publish();
  }
  // The other subsystems' steps (the watch over the system's start-up, learned routines,
  // Autopilot for Ollama ...) run after the App's own, without its lock.
  if (subsystems) {
    for (const util::TickStep* step : subsystems->dueTickSteps(clock.monotonic())) {
      if (!step->run) continue;
      try {
        timer.run(step->name, step->run);
      } catch (...) {
        // One failing step must not cost the others their turn.
      }
    }
  }
  publishStepTimes();
}

void App::publish() {
  auto s = std::make_shared<StateSnapshot>();
  s->ticks = ticks;
  s->stats = stats;
  s->groups = groups;
  s->target = target;
  s->targetManual = targetManual;
  s->runsOn = runsOnText();
  s->workloadChoice = workloadChoice;
  s->boostActive = boostActive;
  s->boostStarting = boostChanging && !boostActive;
  s->boostAuto = boostAuto;
  s->heatPaused = heatPaused;
  s->boostKey = boostKey;
  s->boostName = boostName;
  s->boostStart = boostStart;
  s->warning = warning;
  s->bottleneck = bottleneck;
  s->activity = activity;
  s->modelAction = modelAction;
  std::shared_ptr<const StateSnapshot> before = snapshot();
  s->now = boosting::nowFacts(*this, booster, names, now(), bottleneck,
                              before ? &before->now : nullptr);
  if (before) s->steps = before->steps;  // the tick's own thread sets them
  std::lock_guard lock(snapshotMu_);
  snapshot_ = std::move(s);
}

// The subsystems' steps run after the App's own and without its lock: their times join
// the published copy afterwards.
void App::publishStepTimes() {
  std::lock_guard lock(snapshotMu_);
  auto s = std::make_shared<StateSnapshot>(*snapshot_);
  s->steps = stepTimer.times();
  snapshot_ = std::move(s);
}

std::shared_ptr<const StateSnapshot> App::snapshot() const {
  std::lock_guard lock(snapshotMu_);
  return snapshot_;
}

void App::findOwnSession(const std::vector<monitor::Proc>& snapshot) {
  if (session != 0) return;
  // Run as root on Linux, the desktop user's apps are the ones that count.
  if (const uint32_t desktop = booster.control().desktopSession()) {
    session = desktop;
    return;
  }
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

void App::rollDay(Settings& s) const { app::rollDay(s, clock); }

bool App::alive(uint32_t pid, int64_t createTime) const {
  auto p = procs.get(pid);
  return p && p->CreateTime == createTime;
}

boosting::AliveTest App::aliveTest() const {
  return [this](uint32_t pid, int64_t createTime) { return alive(pid, createTime); };
}

}  // namespace app
