#pragma once
// The clean-up figures as last computed, refreshed in the background at most every 30
// seconds while someone asks for them; asking never waits for the computation.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "disk/cleaner.h"
#include "util/clock.h"

namespace disk {

inline constexpr std::chrono::seconds kCleanupMaxAge{30};

class CleanupCache {
 public:
  // start runs a job in the background (the program: a task of its own).
  using Starter = std::function<void(std::function<void()> job)>;
  CleanupCache(std::function<CleanupInfo()> compute, util::Clock& clock, Starter start);

  // The cached figures (all zero before the first computation ends); starts a new
  // computation when they are due and none runs.
  CleanupInfo cleanup();
  // Marks the figures due, so the next cleanup() starts a computation.
  void refreshCleanup();

 private:
  std::function<CleanupInfo()> compute_;
  util::Clock& clock_;
  Starter start_;

  std::mutex cleanMu_;
  CleanupInfo cleanInfo_;
  std::optional<util::MonoTime> cleanTime_;  // none: due
  bool cleaning_ = false;
  // Bumped by refreshCleanup, so a computation that began before a clean-up action does
  // not mark its older figures as fresh.
  unsigned generation_ = 0;
};

}  // namespace disk
