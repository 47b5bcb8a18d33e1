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
#include "os/linux/fd.h"
#include "os/linux/parse/change_journal_text.h"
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
  // logind's file of the first seat, naming its active user.
  std::string seatFile = "/run/systemd/seats/seat0";
  // The private folder that holds the record of changes (file "changes"); none kept when
  // empty. makeProcessControl uses the runtime folder.
  std::string journalFolder;
};

// The file in the journal folder.
inline constexpr const char* kJournalFile = "changes";

// Priority classes: high = nice -5 (never weaker than the current value), below normal
// = nice +5 (never stronger), idle = nice 19, normal = 0. Efficiency on = SCHED_BATCH
// and idle I/O (and a utilisation cap where offered), off = SCHED_OTHER and the first
// best-effort I/O level, default = SCHED_OTHER and I/O class none.
//
// The saved state getPriority returns is the main thread's nice value, policy and I/O
// priority packed with encodeSchedState. setPriority with a saved state puts it back on
// every thread still showing what this program set (threads that chose other values
// themselves are left alone both ways); the efficiency mode is then ignored.
//
// A process is checked against the start time the caller names at each change and
// restore. Raising a process with CAP_SYS_NICE also sets the reset-on-fork flag, so
// that what it starts during the boost begins with ordinary values (without the right
// the flag could not be taken away again, so it is not set). Before each change the
// process's old state and the values to be set are written to the journal, and taken
// out once it is put back: restoreAfterCrash at the next start puts back what is left.
class LinuxProcessControl final : public ProcessControl {
 public:
  explicit LinuxProcessControl(ProcessControlOptions options = {});

  std::optional<uint32_t> getPriority(uint32_t pid, int64_t createTime = 0) override;
  bool setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                   int64_t createTime = 0) override;
  bool isRaised(uint32_t saved) override;
  std::string raiseRefusedText() override;
  int restoreAfterCrash() override;
  uint32_t desktopSession() override;
  uint32_t foregroundPID() override;

 private:
  // What the last change set on a process, to recognise its threads when putting back.
  struct Applied {
    uint64_t startTime = 0;
    std::optional<int> nice;
    std::optional<int> policy;
    std::optional<IoPriority> io;
    bool capped = false;
    bool resetOnFork = false;
  };

  // The live start time when the process is the one created at createTime (0: any).
  std::optional<uint64_t> startIfSame(pid_t pid, int64_t createTime) const;
  bool change(pid_t pid, uint64_t startTime, uint32_t priorityClass, Efficiency efficiency);
  bool restore(pid_t pid, uint64_t startTime, const SchedState& saved);
  // Puts back the threads of pid that show what a carries.
  bool putBack(pid_t pid, const Applied& a, const SchedState& saved);
  void forgetEnded();
  // The nearest ancestor of the process in the journal, when it still runs as recorded.
  const JournalProcess* recordedAncestor(pid_t pid, uint64_t startTime) const;
  // The journal: written whole after each change of journal_; false when it can't be.
  bool writeJournal();

  ProcessControlOptions options_;
  uint64_t hundredNsPerTick_ = 100'000;
  std::mutex mu_;  // guards applied_, journal_ and groups_; the calls may come from any task
  std::map<pid_t, Applied> applied_;
  JournalEntries journal_;
  UniqueFd journalDir_;
  AutogroupKeeper groups_;
};

}  // namespace os::lnx
