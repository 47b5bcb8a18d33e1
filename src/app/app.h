#pragma once
// The program's central record: the latest sample of the machine, the applications found
// in it, the boost target and the boost's state, the activity log and the monitors. One
// tick a second drives it. `mu` guards every field; every operation below expects the
// caller to hold it (lock order: App, then Booster, then settings save, then settings),
// except `tick`, `run`, `snapshot` and the boost operations marked "takes the lock":
// those decide under the lock, make their changes without it (system and D-Bus calls,
// settings saves) and take it again to record what happened. Readers of the page's state
// take the published snapshot instead.
// The rules themselves live in the folders below (boost/, learn/) as functions over
// explicit inputs; the operations here hand them the record's parts.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/ollama.h"
#include "ai/ollama_autopilot.h"
#include "ai/ollama_parts.h"
#include "app/absent_facilities.h"
#include "app/activity.h"
#include "app/app_mutex.h"
#include "app/state_snapshot.h"
#include "app/step_timer.h"
#include "boost/name_tables.h"
#include "boost/app_group.h"
#include "boost/autopilot_state.h"
#include "boost/boost_context.h"
#include "boost/booster.h"
#include "boost/status_items.h"
#include "learn/restart_watch.h"
#include "learn/routine_sides.h"
#include "monitor/hardware.h"
#include "monitor/proc.h"
#include "monitor/process_details.h"
#include "monitor/process_monitor.h"
#include "monitor/system_monitor.h"
#include "monitor/system_stats.h"
#include "settings/settings.h"
#include "os/platform.h"
#include "util/clock.h"
#include "util/subsystem.h"
#include "util/tasks.h"

namespace app {

using Moment = boosting::Moment;

class App : public boosting::AutopilotState, public ai::OllamaAutopilotState {
  // First member: the monitors and the Booster below are built over these.
  AbsentFacilities os_;
  ai::OllamaParts ollamaParts_;

 public:
  App(os::Platform& platform, util::Clock& clock, const boosting::NameTables& names,
      const std::string& ollamaAddress = ai::kOllamaAddress);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  util::Clock& clock;
  const boosting::NameTables& names;

  AppMutex mu;  // the App lock
  monitor::Hardware hw;
  monitor::SystemMonitor sys;
  monitor::ProcessMonitor procs;
  monitor::ProcessDetails details;  // paths, names and icons of programs, cached
  boosting::Booster booster;
  std::unique_ptr<ai::Ollama> ollama;  // the local Ollama client; never null
  const std::string ollamaKey;         // the app group of Ollama's processes
  // `net` (the network monitor) joins the record with its feature.
  // Autopilot for Ollama's fields (ollamaIdleFor, preloaded, tuneChecked, modelAction) are
  // those of ai::OllamaAutopilotState.

  monitor::SystemStats stats;               // the latest system sample
  std::vector<boosting::AppGroup> groups;   // this tick's applications, busiest first
  uint32_t session = 0;                     // this process's session; 0 until found
  uint32_t ownPID = 0;

  // The target and the boost's state: the fields of boosting::AutopilotState.

  std::deque<Activity> activity;  // newest first, at most 60
  std::optional<boosting::Warning> warning;  // what the Boost tab warns about, if anything
  std::string bottleneck;  // what limits the machine now: "heat", "memory", "gpu", "disk", "cpu" or ""
  int64_t ticks = 0;

  // The watch over the system's start-up; null until its subsystem is registered.
  std::shared_ptr<learn::RestartWatch> restart;
  // Ollama, the network view, the clean-up and the tray as the routine step sees them;
  // null until the routines register (tests).
  std::shared_ptr<learn::RoutineSides> routineSides;

  // Other subsystems' tick steps, run after the App's own; none when null (tests).
  util::Subsystems* subsystems = nullptr;
  // The durations of the last tick's steps.
  StepTimer stepTimer;

  // The tray icon shows whether a boost runs; the tray sets this when it starts. Called
  // with the App lock held.
  std::function<void(bool boosting, const std::string& tip)> trayUpdate;

  // ---- the published state (app.cpp) ----
  // Copies the record into a new snapshot; called with the App lock held, at the end of
  // the tick and after an action changed the record.
  void publish();
  // The latest snapshot; needs no lock, never null.
  std::shared_ptr<const StateSnapshot> snapshot() const;

  // ---- loop (app.cpp) ----
  // Ticks once a second on the calling task until a stop is asked for.
  void run(const util::StopToken& stop);
  // One pass: samples without the lock, then does everything else under it.
  void tick();
  void log(const std::string& icon, const std::string& text);
  // Starts a new day's figures when the date changed; called in a settings change.
  void rollDay(Settings& s) const;
  // The process with this pid and creation time is still in the latest table.
  bool alive(uint32_t pid, int64_t createTime) const;
  boosting::AliveTest aliveTest() const;
  util::MonoTime now() const { return clock.monotonic(); }
  os::Power& power() { return os_.power(); }
  bool canBoost() const { return os_.canBoost(); }
  // The system drive as the page names it ("C:", "/").
  const std::string& systemDrive() const { return systemDrive_; }

  // The parts of the record the boost rules work with, for one call.
  boosting::BoostContext boostContext();

  // ---- grouping and target (boost/groups.h, boost/target.h) ----
  std::vector<boosting::AppGroup> buildGroups(const std::vector<monitor::Proc>& procs) const;
  // A copy with Name and Path filled (unchanged when it has a path already).
  boosting::AppGroup named(boosting::AppGroup g);
  void updateTarget();
  // "cpu", "gpu", "both" or "unknown": the user's choice, the saved one, the learned guess
  // or what was measured, in that order.
  std::string effectiveWorkload() const;
  // The current entries of the group's processes that still run.
  std::vector<monitor::Proc> groupProcs(const boosting::AppGroup& g) const;
  // The process owning the foreground window; 0 when there is none.
  uint32_t foregroundPID();
  // The user picks the target ("target.choose"); an empty key gives the choice back to
  // Autopilot. False when no current application has the key (nothing changes then).
  // Takes the lock.
  bool chooseTarget(const std::string& key);
  // The user says what the target works on ("workload.set"); false for an unknown value.
  bool setWorkloadChoice(const std::string& value);

  // ---- Autopilot and the boost (boost/autopilot.h) ----
  // Decides only: what it starts or ends waits in the pending changes for settle().
  void updateAutopilot();
  // These take the lock (the caller must not hold it) and make what they decide.
  void startBoost(bool byAutopilot);
  // An empty message writes nothing to the log.
  void endBoost(const std::string& message, const std::string& icon);
  void toggleBoost();
  void holdBackNow(bool forced);

  // ---- Boost status (boost/warnings.h, now_items.h, runs_on.h, idle_hogs.h) ----
  void updateWarnings();
  void updateBottleneck();
  // What the boost does right now, then what limits the machine.
  std::vector<boosting::NowItem> nowItems();
  // What the target works on, e.g. "AI app on the GPU (set by you)"; empty without a target.
  std::string runsOnText() const;
  // Up to 5 applications that hold a lot of memory while doing nothing, largest first.
  std::vector<boosting::AppGroup> idleHogs();

  // ---- Autopilot for Ollama (ai/ollama_autopilot.h; app/ollama_autopilot.cpp) ----
  // One step, on every third tick; its requests to Ollama run on tasks of their own.
  void updateOllamaAutopilot();
  bool vramTight() const;
  int bestOllamaContext(const ai::OllamaSnapshot& snap) const;

  // ---- learning (learn/learn_sample.h) ----
  // Counts one busy sample of the boosted target.
  void learnSample();

 private:
  // Runs decide under the lock (taken here), then settles what it left pending.
  void decideAndSettle(const std::function<void(boosting::BoostContext&)>& decide);
  // Makes the pending changes: each one's act without the lock (which `lock` holds on
  // entry and on return), then its record under the lock, until none is left.
  void settle(std::unique_lock<AppMutex>& lock);

  // Steps of the tick (app.cpp).
  void findOwnSession(const std::vector<monitor::Proc>& snapshot);
  void followTargetWorkload();
  void publishStepTimes();

  std::vector<boosting::PendingChange> pending_;  // decided, not yet made
  std::string systemDrive_;
  mutable std::mutex snapshotMu_;  // held only to swap or copy the pointer
  std::shared_ptr<const StateSnapshot> snapshot_;
};

// Makes the record over the platform's facilities (missing ones are stood in for).
std::unique_ptr<App> newApp(os::Platform& platform, util::Clock& clock,
                            const boosting::NameTables& names = boosting::nameTables(),
                            const std::string& ollamaAddress = ai::kOllamaAddress);

}  // namespace app
