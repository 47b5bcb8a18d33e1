#pragma once
// Windows: the best-performance power mode overlay (or the High performance plan),
// power requests that keep the machine awake, and per-program graphics preferences.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "os/power.h"
#include "os/programs.h"
#include "os/registry.h"

namespace os::win {

class WindowsPower final : public Power {
 public:
  // programs runs powercfg; registry holds the graphics preferences. Both must outlive
  // this object.
  WindowsPower(Programs& programs, Registry& registry);
  // Requests still held are cleared and closed.
  ~WindowsPower() override;
  WindowsPower(const WindowsPower&) = delete;
  WindowsPower& operator=(const WindowsPower&) = delete;

  std::optional<PowerChange> setBestPerformance(const RecordFirst& recordFirst) override;
  void restore(const PowerChange& change) override;
  void restoreAfterCrash(const std::string& mode, const std::string& plan) override;
  // The request is the power request's handle.
  std::optional<uint64_t> keepAwake(const std::string& reason) override;
  void allowSleep(uint64_t request) override;
  bool preferHighPerformanceGPU(const std::string& programPath) override;

 private:
  Programs& programs_;
  Registry& registry_;
  std::mutex mu_;
  std::set<uint64_t> requests_;  // handed out here: only these are ever closed
};

}  // namespace os::win
