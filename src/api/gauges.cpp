/*
 * Turns one stats sample and the hardware facts into the gauge object of the Boost tab. Each gauge
 * carries a value, a detail line, and in places a warning flag or help text. gauges reads the heat
 * limit from the settings store and passes a snapshot's stats and target to gaugesFrom, which
 * mainAdapter helps pick the graphics detail for.
 */
#include "api/gauges.h"

#include <cmath>

#include "app/app.h"
#include "settings/settings_store.h"
#include "util/strings.h"

namespace api {

namespace {

std::string temperatureDetail(const monitor::SystemStats& s, double heatLimitC) {
  const monitor::Thermal& t = s.Thermal;
  // Throttling comes before a missing reading, and a missing reading before the heat. With TempC
  // 90 and a limit of 85 the detail is "Hot".
  std::string detail = t.Throttling  ? "Slowed down"
                       : !t.HasTemp  ? "Not reported"
                       : t.TempC >= heatLimitC ? "Hot"
                                               : "Normal";
  // On battery the charge matters more than the heat; a charge the system doesn't know
  // (it says 255) would read as nonsense, so the heat stays then.
  if (s.OnBattery && s.BatteryPct >= 0 && s.BatteryPct <= 100)
    detail = util::format("Battery %d%%", s.BatteryPct);
  return detail;
}

}  // namespace

// Strict comparison keeps the first of equals; an empty list gives null.
const monitor::GPUInfo* mainAdapter(const monitor::Hardware& hw) {
  const monitor::GPUInfo* best = nullptr;
  for (const auto& g : hw.GPUs)
    if (!best || g.DedicatedBytes > best->DedicatedBytes) best = &g;
  return best;
}

util::json gaugesFrom(const monitor::SystemStats& s, const monitor::Hardware& hw,
                      const boosting::AppGroup* target, double heatLimitC,
                      const std::string& systemDrive, const os::Terms& terms) {
  util::json g = util::json::object();
  g["cpu"] = s.CPU;
  g["cpuDetail"] = util::format("%d cores", hw.PhysicalCores);

  const uint64_t total = s.Memory.TotalPhys;
  // When available memory exceeds the total, used is 0 instead of wrapping around.
  const uint64_t used = total > s.Memory.AvailPhys ? total - s.Memory.AvailPhys : 0;
  // A total of 16 GiB with 4 GiB available gives 75.
  g["mem"] = total == 0 ? 0.0 : double(used) / double(total) * 100;
  // The right-hand figure is the installed RAM from the hardware record, not TotalPhys.
  g["memDetail"] = util::format("%.0f/%.0f GB", double(used) * kBytesToGB,
                                double(hw.RAMBytes) * kBytesToGB);
  // The warning follows the system's own memory load, not the percentage computed above.
  g["memWarn"] = s.Memory.MemoryLoad >= kMemWarnLoad;

  // MainDiskUsed is a fraction, scaled here to a percentage.
  g["disk"] = s.MainDiskUsed * 100;
  g["diskDetail"] = util::format("%.0f MB/s", (s.DiskRead + s.DiskWrite) * kBytesToMB);
  g["diskHelp"] = util::format("%.0f GB free on %s", double(s.MainDiskFree) * kBytesToGB,
                               systemDrive.c_str());

  // When there are no counters the "gpu" key is left out entirely.
  if (s.GPU.countersExist) g["gpu"] = s.GPU.total;
  const monitor::GPUInfo* main = mainAdapter(hw);
  if (!main) {
    g["gpuDetail"] = "";
  } else {
    // A built-in adapter shows the target app's share when it is above zero; 12.6 rounds to "App
    // 13%".
    if (main->Integrated || main->DedicatedBytes == 0) {
      g["gpuDetail"] = target && target->GPU > 0
                           ? util::format("App %d%%", int(std::lround(target->GPU)))
                           : std::string("Built-in");
    } else {
      auto it = s.GPU.dedicatedUsed.find(main->LUID);
      // Memory in use is looked up by the adapter's LUID; an adapter with no entry counts as 0.
      const uint64_t inUse = it == s.GPU.dedicatedUsed.end() ? 0 : it->second;
      g["gpuDetail"] = util::format("%.1f/%.0f GB", double(inUse) * kBytesToGB,
                                    double(main->DedicatedBytes) * kBytesToGB);
    }
    std::string names;
    // The help text lists every adapter, one per line, not just the main one.
    for (const auto& a : hw.GPUs) {
      if (!names.empty()) names += "\n";
      names += a.Name;
    }
    g["gpuHelp"] = names;
  }

  const monitor::Thermal& t = s.Thermal;
  // The temperature keys are present only when a reading exists.
  if (t.HasTemp) {
    g["temp"] = t.TempC;
    // Adding 0.5 before truncating rounds the reading: 71.5 shows "72°".
    g["tempCenter"] = util::format("%d°", int(t.TempC + 0.5));
  }
  g["tempDetail"] = temperatureDetail(s, heatLimitC);
  g["tempWarn"] = t.Throttling || (t.HasTemp && t.TempC >= heatLimitC);
  g["tempHelp"] = std::string("Temperature ") + terms.system +
                  " reports for the PC's main thermal zone (close to the CPU's). Many PCs don't "
                  "report it.";
  return g;
}

util::json gauges(Server&, const app::App& a, const app::StateSnapshot& snap) {
  // Read from the settings store on every call, so a changed heat limit applies to the next
  // document.
  const double heatLimit = app::settingsStore().read([](const app::Settings& s) { return s.HeatLimitC; });
  return gaugesFrom(snap.stats, a.hw, snap.target ? &*snap.target : nullptr, heatLimit,
                    a.systemDrive(), os::terms());
}

}  // namespace api
