#pragma once
// The watch over the system's start-up calms through the Booster's process controls, so
// that its changes are recorded (and put back after a crash) like a boost's.
#include "boost/booster.h"
#include "learn/restart_watch.h"

namespace boosting {

class BoosterCalming final : public learn::StartupCalming {
 public:
  explicit BoosterCalming(Booster& booster) : booster_(booster) {}

  std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime) override;
  bool isRaised(uint32_t saved) override;
  bool setPriority(uint32_t pid, uint32_t priority, os::Efficiency efficiency,
                   int64_t createTime) override;
  void restoreAll(learn::CalmedMap& calmed) override;

 private:
  Booster& booster_;
};

}  // namespace boosting
