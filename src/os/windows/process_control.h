#pragma once
// Windows: priority classes and efficiency mode (EcoQoS) of other processes, and the
// process that owns the foreground window.
#include "os/process_control.h"

namespace os::win {

// The saved state is the priority class itself.
class WindowsProcessControl final : public ProcessControl {
 public:
  std::optional<uint32_t> getPriority(uint32_t pid) override;
  bool setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency) override;
  bool isRaised(uint32_t saved) override;
  uint32_t foregroundPID() override;
};

}  // namespace os::win
