#pragma once
// Linux: priority classes become nice values, efficiency mode becomes the batch policy
// with idle I/O, applied to every thread of a process; where autogroups are on, the
// process's group follows. Every change is one this program can take back.
#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/linux/autogroup.h"
#include "os/linux/parse/sched_state.h"
#include "os/process_control.h"

namespace os::lnx {

struct ProcessControlOptions {
  // Holds "1" where autogroups are on.
  std::string autogroupSwitch = "/proc/sys/kernel/sched_autogroup_enabled";
  // Exists where the kernel has utilisation clamps.
  std::string uclampSwitch = "/proc/sys/kernel/sched_util_clamp_max";
  // The X display for the foreground window; empty = $DISPLAY.
  std::string display;
};

// Priority classes: high = nice -5 (never weaker than the current value), below normal
// = nice +5 (never stronger), idle = nice 19, normal = 0. Efficiency on = SCHED_BATCH
// and idle I/O (and a utilisation cap where offered), off = SCHED_OTHER and the first
// best-effort I/O level, default = SCHED_OTHER and I/O class none.
//
// The saved state getPriority returns is the main thread's nice value, policy and I/O
// priority packed with encodeSchedState. setPriority with a saved state puts it back on
// every thread still showing what this program set (threads that chose other values
// themselves are left alone both ways); the efficiency mode is then ignored.
class LinuxProcessControl final : public ProcessControl {
 public:
  explicit LinuxProcessControl(ProcessControlOptions options = {});

  std::optional<uint32_t> getPriority(uint32_t pid) override;
  bool setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency) override;
  bool isRaised(uint32_t saved) override;
  uint32_t foregroundPID() override;

 private:
  // What the last change set on a process, to recognise its threads when putting back.
  struct Applied {
    uint64_t startTime = 0;
    std::optional<int> nice;
    std::optional<int> policy;
    std::optional<IoPriority> io;
    bool capped = false;
  };

  bool change(pid_t pid, uint64_t startTime, uint32_t priorityClass, Efficiency efficiency);
  bool restore(pid_t pid, uint64_t startTime, const SchedState& saved);
  void forgetEnded();

  ProcessControlOptions options_;
  std::mutex mu_;  // guards applied_ and groups_; the calls may come from any task
  std::map<pid_t, Applied> applied_;
  AutogroupKeeper groups_;
};

}  // namespace os::lnx
