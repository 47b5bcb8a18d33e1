// When a boost starts and ends, and both transitions: Autopilot's timers, the heat pause,
// the user's toggle, and the hold-back pass that runs during a boost.
#include <cctype>

#include "app/app.h"
#include "app/settings_store.h"
#include "boost/process_family.h"
#include "learn/app_prefs.h"
#include "learn/boost_wait.h"
#include "learn/learned.h"
#include "util/strings.h"

namespace app {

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

void App::updateAutopilot() {
  const util::MonoTime t = now();
  const Settings s = learn::effectiveSettings(target ? target->Key : std::string());

  // Heat: an automatic boost pauses after 10 s at the limit and may return only once the
  // machine is 8 °C below it. A boost the user started is never paused.
  const monitor::Thermal& heat = stats.Thermal;
  if (heat.HasTemp && heat.TempC >= s.HeatLimitC) {
    if (!hotSince) hotSince = t;
    if (boostActive && boostAuto && t - *hotSince >= kHeatPause) {
      endBoost(util::format("Paused: the PC reached %.0f° – letting it cool down", heat.TempC),
               "flame");
      heatPaused = true;
    }
  } else {
    hotSince.reset();
    if (heatPaused && (!heat.HasTemp || heat.TempC <= s.HeatLimitC - kCoolDownC)) {
      heatPaused = false;
      log("snow", "Cooled down – Boost can turn on again");
    }
  }

  if (boostActive) {
    learnSample();
    holdBackNow(false);
    if (target && s.AutoOff) {
      if (target->Idle()) {
        if (!idleSince) idleSince = t;
        if (t - *idleSince >= kIdleOff)
          endBoost(util::format("%s has been idle for 2 minutes – Boost off", target->Name.c_str()),
                   "moon");
      } else {
        idleSince.reset();
      }
    }
    return;
  }

  if (!s.Autopilot || heatPaused || hotSince || !target) {
    busySince.reset();
    return;
  }
  if (target->Busy()) {
    if (!busySince) busySince = t;
    // A start time that lies ahead (the user's stop) counts negative until it is reached.
    if (t - *busySince >= learn::boostWait(clock, target->Key)) startBoost(true);
    return;
  }
  if (busySince && *busySince < t) busySince.reset();
}

void App::startBoost(bool byAutopilot) {
  if (!target || boostActive) return;
  const Settings s = learn::effectiveSettings(target->Key);
  // The restart watch gives back what it calmed here, once that feature is built.

  boostActive = true;
  boostAuto = byAutopilot;
  boostStart = now();
  boostName = target->Name;
  boostKey = target->Key;
  learn::learnBoostStart(clock, byAutopilot, boostKey, boostName);
  idleSince.reset();

  std::vector<std::string> details;
  {
    std::lock_guard lock(booster.mu);
    int raised = booster.boostTargets(groupProcs(*target));
    details.push_back(raised > 0 ? "High priority, full speed"
                                 : "its priority couldn't be raised (it runs as administrator – "
                                   "restart Quorvane+ as administrator for that)");
    if (s.PowerMode) {
      std::string msg = booster.setPowerMode();
      if (!msg.empty()) {
        msg[0] = char(std::tolower(static_cast<unsigned char>(msg[0])));
        details.push_back(msg);
      }
    }
    if (s.KeepAwake) booster.keepAwake(true);
    booster.active = true;
  }
  holdBackNow(true);

  log("bolt", util::format("%s %s: %s", byAutopilot ? "Autopilot boosted" : "Boosted",
                           boostName.c_str(), joined(details, ", ").c_str()));
  if (auto prefs = learn::prefsFor(boostKey); prefs && !prefs->empty())
    log("brain", util::format("Used your settings for %s: %s", boostName.c_str(),
                              learn::text(*prefs).c_str()));

  // The high-performance graphics adapter from the program's next start, once per program,
  // on machines that have a choice of adapters.
  const monitor::GPUInfo* mainGPU = hw.mainGPU();
  if (s.GPUPreference && hw.GPUs.size() > 1 && mainGPU && !mainGPU->Integrated &&
      !target->Path.empty()) {
    const std::string path = util::lower(target->Path);
    bool already = settingsStore().locked([&](Settings& st) { return st.GPUPrefSet.count(path) > 0; });
    if (!already && power().preferHighPerformanceGPU(target->Path)) {
      withSettings([&](Settings& st) { st.GPUPrefSet[path] = true; });
      log("gpu", util::format("Set %s to use the %s from its next start", boostName.c_str(),
                              mainGPU->Name.c_str()));
    }
  }

  withSettings([&](Settings& st) {
    rollDay(st);
    st.Stats.Boosts++;
  });
  if (trayUpdate) trayUpdate(true, "Boosting " + boostName);
}

void App::endBoost(const std::string& message, const std::string& icon) {
  if (!boostActive) return;
  booster.end(aliveTest());
  const double seconds = std::chrono::duration<double>(now() - boostStart).count();
  learn::learnBoostEnd(clock, boostKey, boostAuto, endByUser, seconds);
  endByUser = false;
  busySince.reset();
  idleSince.reset();
  boostActive = false;
  if (!message.empty()) log(icon, message);
  withSettings([&](Settings& st) {
    rollDay(st);
    st.Stats.BoostSeconds += seconds;
  });
  if (trayUpdate) trayUpdate(false, "");
}

void App::toggleBoost() {
  if (boostActive) {
    endByUser = true;
    endBoost(util::format("Boost off for %s", boostName.c_str()), "power");
    // Ahead of now: Autopilot neither counts nor clears it until then.
    busySince = now() + kUserStopHold;
    return;
  }
  heatPaused = false;
  startBoost(false);
}

void App::holdBackNow(bool forced) {
  if (!boostActive || !target) return;
  const util::MonoTime t = now();
  if (!forced && lastHold && t - *lastHold < kHoldBackEvery) return;
  lastHold = t;

  const Settings s = learn::effectiveSettings(target->Key);
  const std::vector<monitor::Proc> table = procs.snapshot();
  const auto family = boosting::withDescendants(table, target->PIDs);

  // The application the user works in is left alone while it is in front.
  std::string foregroundKey;
  if (uint32_t fg = foregroundPID()) {
    if (auto p = procs.get(fg)) foregroundKey = knownName(names, p->Name);
  }
  const uint32_t ownSession = session;
  boosting::LeaveAlone leaveAlone = [&](const monitor::Proc& p) {
    if (family.count(p.PID) || p.Session != ownSession) return true;
    return !foregroundKey.empty() && knownName(names, p.Name) == foregroundKey;
  };

  std::vector<std::string> held, calmed;
  {
    std::lock_guard lock(booster.mu);
    booster.ownSessionIsZero = ownSession == 0;
    booster.boostTargets(groupProcs(*target));
    if (!foregroundKey.empty()) booster.releaseGroup(foregroundKey, aliveTest());
    if (s.PauseHelpers) calmed = booster.calmHelpers(table, leaveAlone);
    held = booster.holdBack(table, leaveAlone);
  }
  if (!held.empty()) {
    log("tortoise", "Slowed busy background apps: " + boosting::joinNames(held, kNamesInLog));
    withSettings([&](Settings& st) {
      rollDay(st);
      st.Stats.AppsCalmed += int(held.size());
    });
  }
  if (!calmed.empty())
    log("leaf", "Efficiency mode for: " + boosting::joinNames(calmed, kNamesInLog));
}

}  // namespace app
