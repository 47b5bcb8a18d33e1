#pragma once
// The kernel calls behind priority and efficiency mode: each thread's nice value,
// scheduling policy, I/O priority and utilisation cap, and what this program may change.
// On Linux all of these belong to a thread, not to a process, so a process is changed
// thread by thread.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "os/linux/parse/sched_state.h"

namespace os::lnx {

// The process's threads (its task ids), the main thread first; empty when it is gone.
std::vector<pid_t> threadsOf(pid_t pid);

// None when the thread is gone. The I/O priority is left out when it can't be read.
std::optional<SchedState> readThreadState(pid_t tid);

bool setThreadNice(pid_t tid, int nice);
bool setThreadPolicy(pid_t tid, int policy, bool resetOnFork);
bool setThreadIo(pid_t tid, const IoPriority& io);

// The utilisation cap of a thread (1024 = none); none when the kernel has no uclamp.
std::optional<uint32_t> threadUtilMax(pid_t tid);
// Sets the cap; kUtilMaxReset lets the system decide again.
bool setThreadUtilMax(pid_t tid, uint32_t value);
inline constexpr uint32_t kUtilMaxNone = 1024;
inline constexpr uint32_t kUtilMaxReset = 0xFFFFFFFFu;

// The process's start time, which tells it apart from a later one with the same pid.
std::optional<uint64_t> processStartTime(pid_t pid);

// What this program may do to the nice values of pid's threads.
NiceRights niceRights(pid_t pid);

// Whether this program may change pid's scheduling at all: the kernel allows it for
// processes whose real or effective user is this program's effective user, and for
// any process with CAP_SYS_NICE.
bool mayChangeProcess(pid_t pid);

}  // namespace os::lnx
