/*
 * Wraps the kernel calls for a thread's nice value, policy, I/O priority and utilisation cap,
 * calling ioprio and sched_attr through syscall directly. Capabilities and the RLIMIT_NICE of both
 * sides feed niceRights and mayChangeProcess.
 */
#include "os/linux/thread_sched.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

#include "os/linux/file_read.h"

namespace os::lnx {

namespace {

constexpr int kIoprioWhoProcess = 1;  // a single thread, despite the name

// The kernel's struct sched_attr up to the utilisation clamps (size 56).
struct SchedAttr {
  // sched_getattr writes back here how many bytes it filled, which threadUtilMax checks.
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
  uint32_t sched_util_min;
  uint32_t sched_util_max;
};
// Together they keep the policy and its parameters, so sched_setattr changes only the utilisation
// maximum.
constexpr uint64_t kFlagKeepPolicy = 0x08;
constexpr uint64_t kFlagKeepParams = 0x10;
constexpr uint64_t kFlagUtilClampMax = 0x40;

std::string procPath(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

struct Capabilities {
  bool sysNice = false;
  bool sysAdmin = false;
};

// Capabilities count towards other users' processes only in the initial user
// namespace; inside a container's namespace they are not enough.
bool inInitialUserNamespace() {
  // Read once and cached; an unreadable uid_map counts as not initial, so capabilities are then
  // ignored.
  static const bool initial = [] {
    std::string map;
    return readHead("/proc/self/uid_map", map, 4096) && isInitialUserNamespace(map);
  }();
  return initial;
}

Capabilities effectiveCapabilities() {
  // Version 3 has two 32-bit words per set; capability n is bit n%32 of word n/32. Pid 0 asks
  // about the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  Capabilities c;
  if (::syscall(SYS_capget, &header, data) != 0 || !inInitialUserNamespace()) return c;
  c.sysNice = data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32));
  c.sysAdmin = data[CAP_SYS_ADMIN / 32].effective & (1u << (CAP_SYS_ADMIN % 32));
  return c;
}

int niceLimitFrom(const rlimit& r) {
  // The limit allows nice down to 20 minus its value: 30 allows -10; unlimited or above 40 is held
  // at 40, which allows -20.
  if (r.rlim_cur == RLIM_INFINITY) return 40;
  return int(std::min<rlim_t>(r.rlim_cur, 40));
}

}  // namespace

// The main thread's tid equals pid, so it goes first and is skipped when met in task/; non-numeric
// names are skipped.
std::vector<pid_t> threadsOf(pid_t pid) {
  std::vector<std::string> names;
  std::vector<pid_t> tids;
  if (!listFolder(procPath(pid, "task"), names)) return tids;
  tids.push_back(pid);
  for (const auto& n : names) {
    pid_t tid = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), tid);
    if (ec == std::errc() && end == n.data() + n.size() && tid > 0 && tid != pid)
      tids.push_back(tid);
  }
  return tids;
}

std::optional<SchedState> readThreadState(pid_t tid) {
  SchedState s;
  // -1 is a valid nice value, so only errno tells a failure apart.
  errno = 0;
  int nice = ::getpriority(PRIO_PROCESS, id_t(tid));
  if (nice == -1 && errno != 0) return std::nullopt;
  s.nice = nice;
  int policy = ::sched_getscheduler(tid);
  if (policy < 0) return std::nullopt;
  // SCHED_RESET_ON_FORK comes back as a flag bit in the policy and is split off here.
  s.resetOnFork = (policy & kSchedResetOnFork) != 0;
  s.policy = policy & ~kSchedResetOnFork;
  // A failed read leaves s.io at its default; the rest is still returned.
  long io = ::syscall(SYS_ioprio_get, kIoprioWhoProcess, tid);
  if (io >= 0) s.io = ioFromRaw(int(io));
  return s;
}

bool setThreadNice(pid_t tid, int nice) {
  return ::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0;
}

bool setThreadPolicy(pid_t tid, int policy, bool resetOnFork) {
  sched_param param{};
  return ::sched_setscheduler(tid, policy | (resetOnFork ? kSchedResetOnFork : 0), &param) == 0;
}

bool setThreadIo(pid_t tid, const IoPriority& io) {
  // The kernel refuses a level with class none.
  IoPriority value = io.ioClass == kIoClassNone ? IoPriority{kIoClassNone, 0} : io;
  return ::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, ioToRaw(value)) == 0;
}

std::optional<uint32_t> threadUtilMax(pid_t tid) {
  SchedAttr attr{};
  if (::syscall(SYS_sched_getattr, tid, &attr, unsigned(sizeof attr), 0u) != 0) return std::nullopt;
  if (attr.size < sizeof attr) return std::nullopt;  // a kernel without the clamps
  return attr.sched_util_max;
}

bool setThreadUtilMax(pid_t tid, uint32_t value) {
  SchedAttr attr{};
  attr.size = sizeof attr;
  attr.sched_flags = kFlagKeepPolicy | kFlagKeepParams | kFlagUtilClampMax;
  attr.sched_util_max = value;
  if (::syscall(SYS_sched_setattr, tid, &attr, 0u) == 0) return true;
  // Kernels before 5.11 know no reset value; the full capacity is the same limit.
  if (value == kUtilMaxReset) return setThreadUtilMax(tid, kUtilMaxNone);
  return false;
}

std::optional<uint64_t> processStartTime(pid_t pid) {
  std::string text;
  if (pid <= 0 || !readHead(procPath(pid, "stat"), text, 4096)) return std::nullopt;
  return parseStatStartTime(text);
}

NiceRights niceRights(pid_t pid) {
  NiceRights r;
  Capabilities caps = effectiveCapabilities();
  r.capSysNice = caps.sysNice;
  r.capSysAdmin = caps.sysAdmin;
  rlimit own{};
  if (::getrlimit(RLIMIT_NICE, &own) == 0) r.ownNiceLimit = niceLimitFrom(own);
  // The kernel checks a lowered nice value against the target's own limit.
  rlimit target{};
  // With no new limit, prlimit only reads; when reading is refused, targetNiceLimit keeps its
  // default.
  if (::prlimit(pid, RLIMIT_NICE, nullptr, &target) == 0) r.targetNiceLimit = niceLimitFrom(target);
  return r;
}

bool mayChangeProcess(pid_t pid) {
  std::string status;
  if (!readHead(procPath(pid, "status"), status, 16384)) return false;
  auto uids = parseStatusUids(status);
  if (!uids) return false;
  uid_t me = ::geteuid();
  return uids->real == me || uids->effective == me || effectiveCapabilities().sysNice;
}

}  // namespace os::lnx
