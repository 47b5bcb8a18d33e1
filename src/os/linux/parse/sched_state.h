#pragma once
// A thread's scheduling settings (nice value, policy, I/O priority), packed into the
// number the Booster keeps as a process's saved priority, and the rules that decide
// what a priority class and an efficiency mode change. Kept free of system headers so
// that it compiles and is tested everywhere.
#include <cstdint>
#include <optional>
#include <string_view>

#include "os/process_control.h"

namespace os::lnx {

// The kernel's scheduling policies (sched.h) and I/O priority classes (ioprio.h).
inline constexpr int kSchedOther = 0;
inline constexpr int kSchedFifo = 1;
inline constexpr int kSchedRR = 2;
inline constexpr int kSchedBatch = 3;
inline constexpr int kSchedIdle = 5;
inline constexpr int kSchedDeadline = 6;
inline constexpr int kSchedResetOnFork = 0x40000000;

inline constexpr int kIoClassNone = 0;
inline constexpr int kIoClassRT = 1;
inline constexpr int kIoClassBE = 2;
inline constexpr int kIoClassIdle = 3;

struct IoPriority {
  int ioClass = kIoClassNone;
  int level = 0;  // 0 (first) .. 7 (last); always 0 for class none
  bool operator==(const IoPriority&) const = default;
};

struct SchedState {
  int nice = 0;              // -20 .. 19
  int policy = kSchedOther;  // without the reset-on-fork flag
  bool resetOnFork = false;
  std::optional<IoPriority> io;  // none when it could not be read
  bool operator==(const SchedState&) const = default;
};

// A saved state always has this bit, which no priority class has, so the two can't be
// confused.
inline constexpr uint32_t kSavedStateMark = 0x80000000u;

// Bits 0-5 nice+20, 6-8 policy, 9 reset-on-fork, 10 I/O known, 11-12 I/O class,
// 13-15 I/O level, 31 the mark.
uint32_t encodeSchedState(const SchedState& s);
// None for a number without the mark (a priority class) or with impossible fields.
std::optional<SchedState> decodeSchedState(uint32_t saved);

// I/O priority as ioprio_get returns it and ioprio_set takes it (class << 13 | level).
IoPriority ioFromRaw(int raw);
int ioToRaw(const IoPriority& io);

// High or realtime: a negative nice value or a realtime policy.
bool isRaisedState(const SchedState& s);

// What this program may do about nice values, read once per change.
struct NiceRights {
  bool capSysNice = false;   // may lower any nice value (and set realtime I/O)
  bool capSysAdmin = false;  // writes autogroup nice values without the kernel's rate limit
  int targetNiceLimit = 0;   // the target process's RLIMIT_NICE (kernel form, 0..40)
  int ownNiceLimit = 0;      // this program's RLIMIT_NICE, for autogroup values
};

// Whether a thread of the target may be put to this nice value when that lowers it.
bool mayLowerNiceTo(int nice, const NiceRights& r);
// The same for an autogroup, which the kernel checks against this program's own limit.
bool mayLowerGroupNiceTo(int nice, const NiceRights& r);

// The nice value a priority class asks for, from the current one. Lowering a priority
// never raises it back and raising never lowers it: a process already at nice 10 stays
// there when held back, one at -10 stays there when boosted. None for an unknown class.
std::optional<int> niceForClass(uint32_t priorityClass, int current);

// One change to a thread group, decided from its main thread's current settings.
struct SchedPlan {
  bool refused = false;       // the priority can't be raised: change nothing, report failure
  std::optional<int> nice;    // new nice value, none = leave
  std::optional<int> policy;  // new policy, none = leave
  std::optional<IoPriority> io;
  bool capUtilization = false;  // also cap util_max (efficiency on, where offered)
};

// The change for a priority class (0 = leave the priority) and an efficiency mode. A
// nice value is only raised when it can be put back later; otherwise only the
// policy and the I/O class (both always reversible for one's own processes) change.
// Realtime, deadline and idle policies are never touched, nor realtime I/O without
// the right to set it back.
SchedPlan planChange(const SchedState& now, uint32_t priorityClass, Efficiency efficiency,
                     const NiceRights& rights, bool uclampOffered);

// Autogroups (/proc/PID/autogroup: "/autogroup-123 nice 0").
struct Autogroup {
  uint64_t id = 0;
  int nice = 0;
};
std::optional<Autogroup> parseAutogroup(std::string_view text);

// The start time (field 22, clock ticks since boot) from /proc/PID/stat.
std::optional<uint64_t> parseStatStartTime(std::string_view text);

// The real and effective user ids from /proc/PID/status ("Uid:\t1000\t1000\t1000\t1000").
struct ProcessUids {
  uint32_t real = 0;
  uint32_t effective = 0;
};
std::optional<ProcessUids> parseStatusUids(std::string_view text);

// /proc/self/uid_map of the initial user namespace maps all ids to themselves; only
// there do capabilities count for other processes.
bool isInitialUserNamespace(std::string_view uidMap);

}  // namespace os::lnx
