/*
 * Returns the last background scan's model list at once, and starts a new scan on a task when the
 * previous start is over a minute old.
 */
#include "ai/lm_studio_cache.h"

#include "util/tasks.h"

namespace ai {

using namespace std::chrono_literals;

LmStudioCache::LmStudioCache(util::Clock& clock, Scan scan)
    : clock_(clock), scan_(std::move(scan)), shared_(std::make_shared<Shared>()) {}

std::vector<LocalModel> LmStudioCache::lmStudio() {
  std::lock_guard lock(shared_->mu);
  const util::MonoTime now = clock_.monotonic();
  // Timed from the scan's start; a throwing scan stores an empty list.
  if (!shared_->scanning && (!lmTime_ || now - *lmTime_ > 60s)) {
    lmTime_ = now;
    shared_->scanning = true;
    util::startTask("lm studio scan", [shared = shared_, scan = scan_] {
      std::vector<LocalModel> found;
      try {
        found = scan();
      } catch (...) {
      }
      std::lock_guard l(shared->mu);
      shared->models = std::move(found);
      shared->scanning = false;
    });
  }
  return shared_->models;
}

}  // namespace ai
