#pragma once
// Quiet stand-ins for system facilities a build does not offer (yet): an empty process
// table, no counters, no graphics adapters, processes that can't be changed, and a power
// setting that can't be changed. With them the program runs and shows what it can, and a
// boost simply changes nothing it can't.
#include <memory>

#include "os/counters.h"
#include "os/gpu.h"
#include "os/platform.h"
#include "os/power.h"
#include "os/process_control.h"
#include "os/processes.h"

namespace app {

class AbsentFacilities {
 public:
  // Takes each facility from the platform, or a stand-in where it has none.
  explicit AbsentFacilities(os::Platform& platform);

  os::Counters& counters() { return *counters_; }
  os::Processes& processes() { return *processes_; }
  os::Gpu& gpu() { return *gpu_; }
  os::ProcessControl& control() { return *control_; }
  os::Power& power() { return *power_; }

  // Whether the platform itself can change processes and the power setting.
  bool canBoost() const { return realControl_ && realPower_; }

 private:
  std::unique_ptr<os::Counters> ownCounters_;
  std::unique_ptr<os::Processes> ownProcesses_;
  std::unique_ptr<os::Gpu> ownGpu_;
  std::unique_ptr<os::ProcessControl> ownControl_;
  std::unique_ptr<os::Power> ownPower_;
  os::Counters* counters_;
  os::Processes* processes_;
  os::Gpu* gpu_;
  os::ProcessControl* control_;
  os::Power* power_;
  bool realControl_;
  bool realPower_;
};

}  // namespace app
