// When a boost starts and ends, and both transitions: Autopilot's timers, the heat pause,
// the user's toggle, and the hold-back pass that runs during a boost.
#include <cctype>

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

// The boost starts in three steps: decided under the App lock (the state says a start is
// under way), done outside it under the Booster's lock (system and D-Bus calls, saves),
// then recorded under the App lock again with what really happened.
void startBoost(AutopilotState& st, BoostContext& cx, bool byAutopilot) {
  if (!st.target || st.boostActive || st.boostChanging) return;
  const app::Settings s = learn::effectiveSettings(st.target->Key);
  // The restart watch gives back what it calmed here, once that feature is built.
  const std::string key = st.target->Key, name = st.target->Name, path = st.target->Path;
  const std::vector<monitor::Proc> targetProcs = groupProcs(*st.target, cx.procs);
  st.boostChanging = true;
  st.endAfterStart = false;

  int raised = 0;
  std::optional<os::PowerChange> powerMade;
  bool gpuPrefSet = false;
  const monitor::GPUInfo* mainGPU = cx.hw.mainGPU();
  cx.unlocked([&] {
    {
      std::lock_guard lock(cx.booster.mu);
      raised = cx.booster.boostTargets(targetProcs);
      if (s.PowerMode) powerMade = cx.booster.setPowerMode();
      if (s.KeepAwake) cx.booster.keepAwake(true);
      cx.booster.active = true;
    }
    recordPowerChange(powerMade);
    learn::learnBoostStart(cx.clock, byAutopilot, key, name);
    // The high-performance graphics adapter from the program's next start, once per
    // program, on machines that have a choice of adapters.
    if (s.GPUPreference && cx.hw.GPUs.size() > 1 && mainGPU && !mainGPU->Integrated &&
        !path.empty()) {
      const std::string lowerPath = util::lower(path);
      bool already = app::settingsStore().locked(
          [&](app::Settings& saved) { return saved.GPUPrefSet.count(lowerPath) > 0; });
      if (!already && cx.power.preferHighPerformanceGPU(path)) {
        app::withSettings([&](app::Settings& saved) { saved.GPUPrefSet[lowerPath] = true; });
        gpuPrefSet = true;
      }
    }
    app::withSettings([&](app::Settings& saved) {
      app::rollDay(saved, cx.clock);
      saved.Stats.Boosts++;
    });
  });

  st.boostActive = true;
  st.boostAuto = byAutopilot;
  st.boostStart = cx.now();
  st.boostName = name;
  st.boostKey = key;
  st.idleSince.reset();
  holdBackNow(st, cx, true);

  std::vector<std::string> details;
  details.push_back(raised > 0 ? "High priority, full speed"
                               : "its priority couldn't be raised (it runs as administrator – "
                                 "restart Quorvane+ as administrator for that)");
  if (powerMade && !powerMade->message.empty()) {
    std::string msg = powerMade->message;
    msg[0] = char(std::tolower(static_cast<unsigned char>(msg[0])));
    details.push_back(msg);
  }
  cx.log("bolt", util::format("%s %s: %s", byAutopilot ? "Autopilot boosted" : "Boosted",
                              name.c_str(), joined(details, ", ").c_str()));
  if (auto prefs = learn::prefsFor(key); prefs && !prefs->empty())
    cx.log("brain", util::format("Used your settings for %s: %s", name.c_str(),
                                 learn::text(*prefs).c_str()));
  if (gpuPrefSet)
    cx.log("gpu", util::format("Set %s to use the %s from its next start", name.c_str(),
                               mainGPU->Name.c_str()));
  if (cx.trayUpdate) cx.trayUpdate(true, "Boosting " + name);

  st.boostChanging = false;
  if (st.endAfterStart) {
    st.endAfterStart = false;
    endBoost(st, cx, "", "");
  }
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
  cx.unlocked([&] {
    forgetPowerChange(cx.booster.end(cx.aliveTest()));
    learn::learnBoostEnd(cx.clock, key, byAutopilot, byUser, seconds);
    app::withSettings([&](app::Settings& saved) {
      app::rollDay(saved, cx.clock);
      saved.Stats.BoostSeconds += seconds;
    });
  });
  st.boostChanging = false;
  if (!message.empty()) cx.log(icon, message);
  if (cx.trayUpdate) cx.trayUpdate(false, "");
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
  if (!st.boostActive || !st.target) return;
  const util::MonoTime t = cx.now();
  if (!forced && st.lastHold && t - *st.lastHold < kHoldBackEvery) return;
  st.lastHold = t;

  const app::Settings s = learn::effectiveSettings(st.target->Key);
  const std::vector<monitor::Proc> table = cx.procs.snapshot();
  const auto family = withDescendants(table, st.target->PIDs);

  // The application the user works in is left alone while it is in front.
  std::string foregroundKey;
  if (uint32_t fg = cx.booster.control().foregroundPID()) {
    if (auto p = cx.procs.get(fg)) foregroundKey = knownName(cx.names, p->Name);
  }
  const uint32_t ownSession = cx.session;
  LeaveAlone leaveAlone = [&](const monitor::Proc& p) {
    if (family.count(p.PID) || p.Session != ownSession) return true;
    return !foregroundKey.empty() && knownName(cx.names, p.Name) == foregroundKey;
  };

  std::vector<std::string> held, calmed;
  {
    std::lock_guard lock(cx.booster.mu);
    cx.booster.ownSessionIsZero = ownSession == 0;
    cx.booster.boostTargets(groupProcs(*st.target, cx.procs));
    if (!foregroundKey.empty()) cx.booster.releaseGroup(foregroundKey, cx.aliveTest());
    if (s.PauseHelpers) calmed = cx.booster.calmHelpers(table, leaveAlone);
    held = cx.booster.holdBack(table, leaveAlone);
  }
  if (!held.empty()) {
    cx.log("tortoise", "Slowed busy background apps: " + joinNames(held, kNamesInLog));
    const int count = int(held.size());
    cx.unlocked([&] {
      app::withSettings([&](app::Settings& saved) {
        app::rollDay(saved, cx.clock);
        saved.Stats.AppsCalmed += count;
      });
    });
  }
  if (!calmed.empty())
    cx.log("leaf", "Efficiency mode for: " + joinNames(calmed, kNamesInLog));
}

}  // namespace boosting
