/*
 * Serves the cached figures under cleanMu_ and hands each recomputation to the starter as a job,
 * which writes its result back under the same mutex. refreshCleanup bumps the generation so that a
 * result already in progress is not stamped fresh.
 */
#include "disk/cleanup_cache.h"

namespace disk {

CleanupCache::CleanupCache(std::function<CleanupInfo()> compute, util::Clock& clock,
                           Starter start)
    : compute_(std::move(compute)), clock_(clock), start_(std::move(start)) {}

CleanupInfo CleanupCache::cleanup() {
  std::unique_lock lock(cleanMu_);
  const util::MonoTime now = clock_.monotonic();
  // Due when the figures were never stamped or are older than kCleanupMaxAge, for example 31
  // seconds after the last stamp.
  const bool due = !cleanTime_ || now - *cleanTime_ > kCleanupMaxAge;
  CleanupInfo cached = cleanInfo_;
  if (!due || cleaning_) return cached;
  cleaning_ = true;
  const unsigned generation = generation_;
  // Unlocked before start_, so a starter that runs the job inline does not block on cleanMu_ when
  // the job locks it.
  lock.unlock();
  start_([this, generation] {
    CleanupInfo fresh;
    try {
      fresh = compute_();
    } catch (...) {
      // A failed computation leaves zero figures, as an unreadable folder does.
    }
    std::lock_guard done(cleanMu_);
    cleanInfo_ = std::move(fresh);
    cleanTime_ = generation == generation_ ? std::optional(clock_.monotonic()) : std::nullopt;
    cleaning_ = false;
  });
  return cached;
}

void CleanupCache::refreshCleanup() {
  std::lock_guard lock(cleanMu_);
  cleanTime_.reset();
  ++generation_;
}

}  // namespace disk
