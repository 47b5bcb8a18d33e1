// Applications that hold a lot of memory while doing nothing: on a machine whose graphics
// share the system's memory, closing them makes room for an AI model.
#include <algorithm>

#include "app/app.h"
#include "util/strings.h"

namespace app {

namespace {

constexpr uint64_t kHogBytes = uint64_t(1) << 30;  // at least 1 GiB
constexpr double kHogIdleLoad = 1;                  // below 1 % processor and graphics
constexpr size_t kMaxHogs = 5;

}  // namespace

std::vector<boosting::AppGroup> App::idleHogs() {
  std::vector<const boosting::AppGroup*> found;
  for (const auto& g : groups) {
    if (g.Memory < kHogBytes || g.CPU >= kHogIdleLoad || g.GPU >= kHogIdleLoad) continue;
    if (target && g.Key == target->Key) continue;
    // Ollama keeps its model in memory on purpose; it is never offered for closing.
    if (util::startsWith(g.Key, "ollama")) continue;
    found.push_back(&g);
  }
  std::stable_sort(found.begin(), found.end(), [](const boosting::AppGroup* a, const boosting::AppGroup* b) {
    return a->Memory > b->Memory;
  });
  if (found.size() > kMaxHogs) found.resize(kMaxHogs);
  std::vector<boosting::AppGroup> out;
  for (const auto* g : found) out.push_back(named(*g));
  return out;
}

}  // namespace app
