// When a boost starts and ends, and both transitions: Autopilot's timers, the heat pause,
// the user's toggle, and the hold-back pass that runs during a boost.
#include <cctype>
#include <memory>
#include <unordered_set>

#include "boost/autopilot.h"

#include "boost/groups.h"
#include "boost/power_record.h"
#include "boost/process_family.h"
#include "learn/learn_sample.h"
#include "settings/day_stats.h"
#include "settings/settings_store.h"
#include "learn/app_prefs.h"
#include "learn/boost_wait.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace boosting {

namespace {

constexpr size_t kNamesInLog = 4;

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// One hold-back pass, decided under the App lock from this tick's table.
struct HoldPlan {
  std::vector<monitor::Proc> table;        // every process now
  std::vector<monitor::Proc> targetProcs;  // the target's processes (newcomers are raised)
  std::unordered_set<uint32_t> family;     // the target and all it started
  uint32_t ownSession = 0;
  bool pauseHelpers = false;
};

// What the pass did: the names for the log.
struct HoldOutcome {
  std::vector<std::string> held, calmed;
};

HoldPlan planHold(const AutopilotState& st, BoostContext& cx) {
  HoldPlan plan;
  plan.table = cx.procs.snapshot();
  plan.targetProcs = groupProcs(*st.target, cx.procs);
  plan.family = withDescendants(plan.table, st.target->PIDs);
  plan.ownSession = cx.session;
  plan.pauseHelpers = learn::effectiveSettings(st.target->Key).PauseHelpers;
  return plan;
}

// Without the App lock: the foreground window, the system calls and the save.
HoldOutcome runHold(const HoldPlan& plan, Booster& booster, const NameTables& names,
                    const monitor::ProcessMonitor& procs, util::Clock& clock) {
  HoldOutcome out;
  // The application the user works in is left alone while it is in front.
  std::string foregroundKey;
  if (uint32_t fg = booster.control().foregroundPID()) {
    if (auto p = procs.get(fg)) foregroundKey = knownName(names, p->Name);
  }
  LeaveAlone leaveAlone = [&](const monitor::Proc& p) {
    if (plan.family.count(p.PID) || p.Session != plan.ownSession) return true;
    return !foregroundKey.empty() && knownName(names, p.Name) == foregroundKey;
  };
  {
    std::lock_guard lock(booster.mu);
    // A boost that ended while this waited is not touched again.
    if (!booster.active) return out;
    booster.boostTargets(plan.targetProcs);
    if (!foregroundKey.empty()) booster.releaseGroup(foregroundKey);
    if (plan.pauseHelpers) out.calmed = booster.calmHelpers(plan.table, leaveAlone);
    out.held = booster.holdBack(plan.table, leaveAlone);
  }
  if (!out.held.empty()) {
    const int count = int(out.held.size());
    app::withSettings([&](app::Settings& saved) {
      app::rollDay(saved, clock);
      saved.Stats.AppsCalmed += count;
    });
  }
  return out;
}

void logHold(const HoldOutcome& out, BoostContext& cx) {
  if (!out.held.empty())
    cx.log("tortoise", "Slowed busy background apps: " + joinNames(out.held, kNamesInLog));
  if (!out.calmed.empty())
    cx.log("leaf", "Efficiency mode for: " + joinNames(out.calmed, kNamesInLog));
}

}  // namespace

void updateAutopilot(AutopilotState& st, BoostContext& cx) {
  const util::MonoTime t = cx.now();
  const app::Settings s = learn::effectiveSettings(st.target ? st.target->Key : std::string());

  // Heat: an automatic boost pauses after 10 s at the limit and may return only once the
  // machine is 8 °C below it. A boost the user started is never paused.
  const monitor::Thermal& heat = cx.stats.Thermal;
  if (heat.HasTemp && heat.TempC >= s.HeatLimitC) {
    if (!st.hotSince) st.hotSince = t;
    if (st.boostActive && st.boostAuto && t - *st.hotSince >= kHeatPause) {
      endBoost(st, cx, util::format("Paused: the PC reached %.0f° – letting it cool down", heat.TempC),
               "flame");
      st.heatPaused = true;
    }
  } else {
    st.hotSince.reset();
    if (st.heatPaused && (!heat.HasTemp || heat.TempC <= s.HeatLimitC - kCoolDownC)) {
      st.heatPaused = false;
      cx.log("snow", "Cooled down – Boost can turn on again");
    }
  }

  if (st.boostActive) {
    if (st.target) learn::learnSample(st.target->Key, st.target->Name, st.target->CPU, st.target->GPU);
    holdBackNow(st, cx, false);
    if (st.target && s.AutoOff) {
      if (st.target->Idle()) {
        if (!st.idleSince) st.idleSince = t;
        if (t - *st.idleSince >= kIdleOff)
          endBoost(st, cx, util::format("%s has been idle for 2 minutes – Boost off", st.target->Name.c_str()),
                   "moon");
      } else {
        st.idleSince.reset();
      }
    }
    return;
  }

  if (!s.Autopilot || st.heatPaused || st.hotSince || !st.target) {
    st.busySince.reset();
    return;
  }
  if (st.target->Busy()) {
    if (!st.busySince) st.busySince = t;
    // A start time that lies ahead (the user's stop) counts negative until it is reached.
    if (t - *st.busySince >= learn::boostWait(cx.clock, st.target->Key)) startBoost(st, cx, true);
    return;
  }
  if (st.busySince && *st.busySince < t) st.busySince.reset();
}

// A boost starts in three steps: decided here under the App lock (the state says a start
// is under way, so neither Autopilot nor the user starts or ends another), made without
// the App lock under the Booster's own (system and D-Bus calls, saves), then recorded
// under the App lock again with what really happened.
void startBoost(AutopilotState& st, BoostContext& cx, bool byAutopilot) {
  if (!st.target || st.boostActive || st.boostChanging) return;
  const app::Settings s = learn::effectiveSettings(st.target->Key);
  const std::string key = st.target->Key, name = st.target->Name, path = st.target->Path;
  const std::vector<monitor::Proc> targetProcs = groupProcs(*st.target, cx.procs);
  int64_t newestAtStart = 0;
  for (const auto& p : cx.procs.snapshot()) newestAtStart = std::max(newestAtStart, p.CreateTime);
  const HoldPlan hold = planHold(st, cx);
  st.boostChanging = true;
  st.endAfterStart = false;

  struct Outcome {
    int raised = 0;
    std::string refusedText;  // why it was not raised
    std::optional<os::PowerChange> powerMade;
    bool gpuPrefSet = false;
    HoldOutcome held;
  };
  auto out = std::make_shared<Outcome>();
  const monitor::GPUInfo* mainGPU = cx.hw.mainGPU();
  const std::string gpuName = mainGPU ? mainGPU->Name : std::string();
  const bool gpuChoice =
      s.GPUPreference && cx.hw.GPUs.size() > 1 && mainGPU && !mainGPU->Integrated && !path.empty();
  Booster& booster = cx.booster;
  os::Power& power = cx.power;
  util::Clock& clock = cx.clock;
  const NameTables& names = cx.names;
  const monitor::ProcessMonitor& procs = cx.procs;
  learn::RestartWatch* restart = cx.restart;

  auto act = [=, &booster, &power, &clock, &names, &procs] {
    // What the start-up watch calmed gets its priority back before the boost's own changes.
    if (restart) restart->endStartupCalm();
    {
      std::lock_guard lock(booster.mu);
      booster.newcomersAfter = newestAtStart;
      const RaiseResult raise = booster.boostTargets(targetProcs);
      out->raised = raise.raised;
      if (raise.raised == 0) out->refusedText = booster.control().raiseRefusedText();
      // What the power change needs to be put back is on disk before the change.
      if (s.PowerMode) out->powerMade = booster.setPowerMode(recordPowerChange, forgetPowerChange);
      if (s.KeepAwake) booster.keepAwake(true);
      booster.active = true;
    }
    // The first hold-back pass belongs to the start.
    out->held = runHold(hold, booster, names, procs, clock);
    learn::learnBoostStart(clock, byAutopilot, key, name);
    // The high-performance graphics adapter from the program's next start, once per
    // program, on machines that have a choice of adapters.
    if (gpuChoice) {
      const std::string lowerPath = util::lower(path);
      bool already = app::settingsStore().read(
          [&](const app::Settings& saved) { return saved.GPUPrefSet.count(lowerPath) > 0; });
      if (!already && power.preferHighPerformanceGPU(path)) {
        app::withSettings([&](app::Settings& saved) { saved.GPUPrefSet[lowerPath] = true; });
        out->gpuPrefSet = true;
      }
    }
    app::withSettings([&](app::Settings& saved) {
      app::rollDay(saved, clock);
      saved.Stats.Boosts++;
    });
  };

  auto record = [=](AutopilotState& st, BoostContext& cx) {
    st.boostActive = true;
    st.boostAuto = byAutopilot;
    st.boostStart = cx.now();
    st.boostName = name;
    st.boostKey = key;
    st.idleSince.reset();
    st.boostChanging = false;
    st.lastHold = cx.now();
    logHold(out->held, cx);

    std::vector<std::string> details;
    if (out->raised > 0) details.push_back("High priority, full speed");
    else details.push_back("its priority couldn't be raised (" + out->refusedText + ")");
    if (out->powerMade && !out->powerMade->message.empty()) {
      std::string msg = out->powerMade->message;
      msg[0] = char(std::tolower(static_cast<unsigned char>(msg[0])));
      details.push_back(msg);
    }
    cx.log("bolt", util::format("%s %s: %s", byAutopilot ? "Autopilot boosted" : "Boosted",
                                name.c_str(), joined(details, ", ").c_str()));
    if (auto prefs = learn::prefsFor(key); prefs && !prefs->empty())
      cx.log("brain", util::format("Used your settings for %s: %s", name.c_str(),
                                   learn::text(*prefs).c_str()));
    if (out->gpuPrefSet)
      cx.log("gpu", util::format("Set %s to use the %s from its next start", name.c_str(),
                                 gpuName.c_str()));
    if (cx.trayUpdate) cx.trayUpdate(true, "Boosting " + name);

    if (st.endAfterStart) {
      st.endAfterStart = false;
      endBoost(st, cx, "", "");
    }
  };
  cx.defer(std::move(act), std::move(record));
}

void endBoost(AutopilotState& st, BoostContext& cx, const std::string& message,
              const std::string& icon) {
  if (st.boostChanging) {
    st.endAfterStart = true;  // a start under way ends it once it is recorded
    return;
  }
  if (!st.boostActive) return;
  const double seconds = std::chrono::duration<double>(cx.now() - st.boostStart).count();
  const std::string key = st.boostKey;
  const bool byAutopilot = st.boostAuto, byUser = st.endByUser;
  st.endByUser = false;
  st.busySince.reset();
  st.idleSince.reset();
  st.boostActive = false;
  st.boostChanging = true;
  Booster& booster = cx.booster;
  util::Clock& clock = cx.clock;
  const monitor::ProcessMonitor& procs = cx.procs;
  cx.defer(
      [=, &booster, &clock, &procs] {
        // The table as it is now: processes started during the boost are put back too.
        forgetPowerChange(booster.end(procs.snapshot()));
        learn::learnBoostEnd(clock, key, byAutopilot, byUser, seconds);
        app::withSettings([&](app::Settings& saved) {
          app::rollDay(saved, clock);
          saved.Stats.BoostSeconds += seconds;
        });
      },
      [=](AutopilotState& st, BoostContext& cx) {
        st.boostChanging = false;
        if (!message.empty()) cx.log(icon, message);
        if (cx.trayUpdate) cx.trayUpdate(false, "");
      });
}

void toggleBoost(AutopilotState& st, BoostContext& cx) {
  if (st.boostChanging) return;  // the boost being started or ended decides
  if (st.boostActive) {
    st.endByUser = true;
    endBoost(st, cx, util::format("Boost off for %s", st.boostName.c_str()), "power");
    // Ahead of now: Autopilot neither counts nor clears it until then.
    st.busySince = cx.now() + kUserStopHold;
    return;
  }
  st.heatPaused = false;
  startBoost(st, cx, false);
}

void holdBackNow(AutopilotState& st, BoostContext& cx, bool forced) {
  if (!st.boostActive || st.boostChanging || !st.target) return;
  const util::MonoTime t = cx.now();
  if (!forced && st.lastHold && t - *st.lastHold < kHoldBackEvery) return;
  st.lastHold = t;

  const HoldPlan plan = planHold(st, cx);
  Booster& booster = cx.booster;
  const NameTables& names = cx.names;
  const monitor::ProcessMonitor& procs = cx.procs;
  util::Clock& clock = cx.clock;
  auto out = std::make_shared<HoldOutcome>();
  cx.defer([=, &booster, &names, &procs, &clock] { *out = runHold(plan, booster, names, procs, clock); },
           [out](AutopilotState&, BoostContext& cx) { logHold(*out, cx); });
}

}  // namespace boosting
