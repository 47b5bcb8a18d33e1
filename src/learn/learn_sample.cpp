// One busy sample of the boosted target a tick: what it works on, and its peaks.
#include <algorithm>

#include "app/app.h"
#include "app/settings_store.h"

namespace app {

namespace {
constexpr double kSampleCPU = 10;   // below this and kSampleGPU the target is resting
constexpr double kSampleGPU = 20;
constexpr double kBothCPU = 15;
}  // namespace

void App::learnSample() {
  if (!target) return;
  const double cpu = target->CPU, gpu = target->GPU;
  if (cpu < kSampleCPU && gpu < kSampleGPU) return;
  const std::string& key = target->Key;
  const std::string& name = target->Name;
  // Counted under the settings lock but not saved: the next save of the settings takes it.
  settingsStore().locked([&](Settings& s) {
    if (!s.Learned) s.Learned.emplace();
    auto [it, added] = s.Learned->try_emplace(key);
    Learned& l = it->second;
    if (added) l.Name = name;
    if (cpu >= kBothCPU && gpu >= kSampleGPU) l.Both++;
    else if (gpu >= kSampleGPU) l.GPU++;
    else l.CPU++;
    l.PeakCPU = std::max(l.PeakCPU, cpu);
    l.PeakGPU = std::max(l.PeakGPU, gpu);
  });
}

}  // namespace app
