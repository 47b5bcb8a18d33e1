#include "api/boost_state.h"

#include <algorithm>
#include <chrono>

#include "api/ai_state.h"
#include "api/gauges.h"
#include "api/restart_registration.h"
#include "api/server.h"
#include "api/url.h"
#include "app/app.h"
#include "settings/settings_store.h"
#include "boost/idle_hogs.h"
#include "boost/now_items.h"
#include "boost/tips.h"
#include "learn/app_prefs.h"
#include "learn/learned_summary.h"
#include "util/strings.h"

namespace api {

namespace {

double gb(uint64_t bytes) { return double(bytes) * kBytesToGB; }

// Whether the target works right now (its dot): busy as Autopilot counts it, or keeping at
// least one core nearly full. A single-threaded app at full speed is only 12.5 % of an
// 8-core machine, measured a little under the busy share as often as over it.
bool worksNow(const boosting::AppGroup& t, int logicalCores) {
  constexpr double kNearlyOneCore = 90;  // percent of one core
  return t.Busy() || t.CPU * std::max(logicalCores, 1) >= kNearlyOneCore;
}

util::json targetObject(Server& server, const app::StateSnapshot& a, int logicalCores) {
  const boosting::AppGroup& t = *a.target;
  return {
      {"key", t.Key},
      {"name", t.Name},
      {"icon", iconURL(server, t.Path)},
      {"working", worksNow(t, logicalCores)},
      {"runsOn", a.runsOn},
      {"cpu", t.CPU},
      {"gpu", t.GPU},
      {"memGB", gb(t.Memory)},
      {"manual", a.targetManual},
      {"processes", t.PIDs.size()},
  };
}

// The busiest and largest applications first; only those shown are named (which may read
// the system's application files: done here, outside the App lock).
util::json choices(app::App& a, const app::StateSnapshot& snap) {
  std::vector<const boosting::AppGroup*> order;
  order.reserve(snap.groups.size());
  for (const auto& g : snap.groups) order.push_back(&g);
  auto weight = [](const boosting::AppGroup* g) { return g->CPU + g->GPU + 3 * gb(g->Memory); };
  const size_t n = std::min(kChoices, order.size());
  std::partial_sort(order.begin(), order.begin() + ptrdiff_t(n), order.end(),
                    [&](const boosting::AppGroup* x, const boosting::AppGroup* y) {
                      return weight(x) > weight(y);
                    });
  util::json out = util::json::array();
  for (size_t i = 0; i < n; ++i) {
    boosting::AppGroup g = a.named(*order[i]);
    out.push_back({{"key", g.Key}, {"name", g.Name}});
  }
  return out;
}

std::string autopilotStatus(const app::StateSnapshot& a, bool autopilotOn) {
  if (a.boostActive) return "Boosting";
  if (a.heatPaused) return "Cooling down";
  return autopilotOn ? "Watching" : "Off";
}

util::json activity(const app::App& a, const app::StateSnapshot& snap) {
  util::json out = util::json::array();
  for (const app::Activity& line : snap.activity)
    out.push_back({{"time", clockText(a.clock.local(line.Time))}, {"icon", line.Icon}, {"text", line.Text}});
  return out;
}

// Today's figures; a day without a boost yet starts at zero even though yesterday's stay stored.
util::json today(const app::App& a, const app::StateSnapshot& snap, const app::DayStats& stats) {
  const bool isToday = stats.Day == util::dateText(a.clock.localNow());
  double seconds = isToday ? stats.BoostSeconds : 0;
  if (snap.boostActive) seconds += std::chrono::duration<double>(a.now() - snap.boostStart).count();
  return {
      {"boosts", isToday ? stats.Boosts : 0},
      {"minutes", static_cast<long long>(seconds / 60)},
      {"calmed", isToday ? stats.AppsCalmed : 0},
      {"freedGB", isToday ? stats.MemoryFreed : 0.0},
  };
}

util::json sharedMemory(Server& server, app::App& a, const app::StateSnapshot& snap,
                        const app::Settings& s) {
  util::json hogs = util::json::array();
  const std::string targetKey = snap.target ? snap.target->Key : std::string();
  for (const auto& g : boosting::idleHogsAmong(snap.groups, targetKey, a.procs, a.details))
    hogs.push_back({{"key", g.Key}, {"name", g.Name}, {"icon", iconURL(server, g.Path)}, {"memGB", gb(g.Memory)}});
  util::json out = {
      {"hogs", hogs},
      {"freeGB", gb(snap.stats.Memory.AvailPhys)},
      {"totalGB", gb(a.hw.RAMBytes)},
      {"budgetGB", gb(a.hw.RAMBytes) / 2},
      {"tuned", s.OllamaTuned},
  };
  if (const monitor::GPUInfo* main = mainAdapter(a.hw)) {
    auto it = snap.stats.GPU.sharedUsed.find(main->LUID);
    out["gpuName"] = main->Name;
    out["sharedUsedGB"] = gb(it == snap.stats.GPU.sharedUsed.end() ? 0 : it->second);
    out["sharedTotalGB"] = gb(main->SharedBytes);
  }
  return out;
}

// The Boost settings: those of the boosted application while a boost runs.
util::json boostSettings(const app::App& a, const app::StateSnapshot& snap,
                         const app::Settings& global) {
  app::Settings eff = global;
  if (snap.boostActive)
    if (auto prefs = learn::prefsFor(snap.boostKey)) learn::applyPrefs(*prefs, eff);
  return {
      {"autopilot", global.Autopilot},
      {"gpuPreference", global.GPUPreference},
      {"learnRestarts", global.LearnRestarts},
      {"autoOff", eff.AutoOff},
      {"pauseHelpers", eff.PauseHelpers},
      {"keepAwake", eff.KeepAwake},
      {"powerMode", eff.PowerMode},
      {"heatLimit", eff.HeatLimitC},
      {"twoGPUs", a.hw.GPUs.size() > 1},
      {"forApp", snap.boostActive ? snap.boostName : std::string()},
  };
}

// The settings this section shows, copied field by field under the settings lock: a copy
// of the whole record would copy every learned application on every request.
app::Settings shownSettings() {
  return app::settingsStore().read([](const app::Settings& s) {
    app::Settings out;
    out.Autopilot = s.Autopilot;
    out.GPUPreference = s.GPUPreference;
    out.LearnRestarts = s.LearnRestarts;
    out.AutoOff = s.AutoOff;
    out.PauseHelpers = s.PauseHelpers;
    out.KeepAwake = s.KeepAwake;
    out.PowerMode = s.PowerMode;
    out.HeatLimitC = s.HeatLimitC;
    out.OllamaTuned = s.OllamaTuned;
    // The Local AI card's.
    out.OllamaManual = s.OllamaManual;
    out.LastOllamaModel = s.LastOllamaModel;
    out.Stats = s.Stats;
    return out;
  });
}

}  // namespace

std::string clockText(const util::LocalTime& t) {
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return util::format("%d:%02d %s", h12, t.minute, t.hour < 12 ? "AM" : "PM");
}

util::json boostState(Server& server) {
  util::json out = util::json::object();
  app::App* ap = server.app;
  if (ap == nullptr) return out;
  app::App& a = *ap;
  // The published snapshot: the page never waits on the tick nor on a boost being started.
  const std::shared_ptr<const app::StateSnapshot> held = a.snapshot();
  const app::StateSnapshot& snap = *held;
  const boosting::SystemTipSettings tipSettings =
      boosting::readSystemTipSettings(server.platform.registry.get(), boosting::thisTipSystem());

  const app::Settings global = shownSettings();
  out["gauges"] = gauges(server, a, snap);
  out["throttling"] = snap.stats.Thermal.Throttling;
  out["warning"] = snap.warning ? util::json(*snap.warning) : util::json(nullptr);
  out["active"] = snap.boostActive;
  out["auto"] = snap.boostAuto;
  out["heatPaused"] = snap.heatPaused;
  out["workloadChoice"] = snap.workloadChoice;
  if (snap.target) out["target"] = targetObject(server, snap, a.hw.LogicalCores);
  out["choices"] = choices(a, snap);
  boosting::NowFacts now = snap.now;
  now.autopilot = global.Autopilot;  // a switch the user may have just turned
  out["autopilot"] = {
      {"enabled", global.Autopilot},
      {"status", autopilotStatus(snap, global.Autopilot)},
      {"now", boosting::nowItemsFrom(now, os::terms())},
      {"activity", activity(a, snap)},
      {"learned", learn::learnedSummary()},
      {"restarts", restartSummaryFor(server)},
      {"today", today(a, snap, global.Stats)},
  };
  if (util::json o = ollamaBoostObject(a, snap, global); !o.is_null()) out["ollama"] = o;
  if (!a.hw.hasDedicatedGPU()) out["shared"] = sharedMemory(server, a, snap, global);
  out["settings"] = boostSettings(a, snap, global);
  out["tips"] = boosting::tipsFor(snap.stats, a.hw, a.systemDrive(), tipSettings);
  return out;
}

}  // namespace api
