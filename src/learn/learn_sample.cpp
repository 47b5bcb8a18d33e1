#include "learn/learn_sample.h"

#include <algorithm>

#include "settings/settings_store.h"

namespace learn {

namespace {
constexpr double kSampleCPU = 10;   // below this and kSampleGPU the target is resting
constexpr double kSampleGPU = 20;
constexpr double kBothCPU = 15;
}  // namespace

void learnSample(const std::string& key, const std::string& name, double cpu, double gpu) {
  if (cpu < kSampleCPU && gpu < kSampleGPU) return;
  // Counted under the settings lock but not saved: the next save of the settings takes it.
  app::settingsStore().locked([&](app::Settings& s) {
    if (!s.Learned) s.Learned.emplace();
    auto [it, added] = s.Learned->try_emplace(key);
    app::Learned& l = it->second;
    if (added) l.Name = name;
    if (cpu >= kBothCPU && gpu >= kSampleGPU) l.Both++;
    else if (gpu >= kSampleGPU) l.GPU++;
    else l.CPU++;
    l.PeakCPU = std::max(l.PeakCPU, cpu);
    l.PeakGPU = std::max(l.PeakGPU, gpu);
  });
}

}  // namespace learn
