#pragma once
// Windows: priority classes and efficiency mode (EcoQoS) of other processes, and the
// process that owns the foreground window.
#include "os/process_control.h"

namespace os::win {

// The saved state is the priority class itself. A process is named by its pid and
// checked against its creation time through the handle that is then changed, so a pid
// reused in between is never touched. No record of changes is kept across runs here:
// restoreAfterCrash finds nothing to put back.
class WindowsProcessControl final : public ProcessControl {
 public:
  std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime = 0) override;
  bool setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                   int64_t createTime = 0) override;
  bool isRaised(uint32_t saved) override;
  std::string raiseRefusedText() override;
  int restoreAfterCrash() override;
  uint32_t desktopSession() override;
  uint32_t foregroundPID() override;
};

}  // namespace os::win
