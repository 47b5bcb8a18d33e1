/*
 * Forwards the start-up watch's priority reads and changes to the Booster's process controls, each
 * under the Booster's mutex, and hands calmed processes back to the Booster to put back.
 */
#include "boost/startup_calming.h"

#include <mutex>

namespace boosting {

// Each call takes the Booster's lock: a boost's changes and the watch's never interleave.
std::optional<uint32_t> BoosterCalming::getPriority(uint32_t pid, int64_t createTime) {
  std::lock_guard lock(booster_.mu);
  return booster_.control().getPriority(pid, createTime);
}

bool BoosterCalming::isRaised(uint32_t saved) {
  std::lock_guard lock(booster_.mu);
  return booster_.control().isRaised(saved);
}

bool BoosterCalming::setPriority(uint32_t pid, uint32_t priority, os::Efficiency efficiency,
                                 int64_t createTime) {
  std::lock_guard lock(booster_.mu);
  return booster_.control().setPriority(pid, priority, efficiency, createTime);
}

void BoosterCalming::restoreAll(learn::CalmedMap& calmed) {
  // The calmed entries are converted and the caller's map emptied before the lock is taken, so the
  // lock covers only restoreAll.
  SavedMap saved;
  for (const auto& [pid, c] : calmed)
    saved[pid] = savedProcess{c.pid, c.createTime, c.name, c.priority};
  calmed.clear();
  std::lock_guard lock(booster_.mu);
  booster_.restoreAll(saved);
}

}  // namespace boosting
