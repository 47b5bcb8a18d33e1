#include "os/linux/process_control.h"

#include <set>

#include "os/linux/factory.h"
#include "os/linux/foreground.h"
#include "os/linux/sys_files.h"
#include "os/linux/thread_sched.h"

namespace os::lnx {

namespace {

// The utilisation cap of efficiency mode: the frequency governor plans for at most half
// a core's capacity for these threads.
constexpr uint32_t kUtilCap = 512;

bool ordinaryPolicy(int policy) { return policy == kSchedOther || policy == kSchedBatch; }

// Calls fn for every thread but the main one, also for threads started meanwhile (a
// few passes: a thread that was not yet changed may start others with its old values).
template <typename Fn>
void forOtherThreads(pid_t pid, Fn&& fn) {
  std::set<pid_t> seen{pid};
  for (int pass = 0; pass < 3; ++pass) {
    bool fresh = false;
    for (pid_t tid : threadsOf(pid)) {
      if (!seen.insert(tid).second) continue;
      fresh = true;
      if (auto state = readThreadState(tid)) fn(tid, *state);
    }
    if (!fresh) break;
  }
}

}  // namespace

LinuxProcessControl::LinuxProcessControl(ProcessControlOptions options)
    : options_(std::move(options)), groups_(options_.autogroupSwitch) {}

std::optional<uint32_t> LinuxProcessControl::getPriority(uint32_t pid) {
  if (pid == 0 || pid > uint32_t(INT32_MAX)) return std::nullopt;  // 0 would mean this program
  auto state = readThreadState(pid_t(pid));
  if (!state) return std::nullopt;
  return encodeSchedState(*state);
}

bool LinuxProcessControl::setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency) {
  if (pid == 0 || pid > uint32_t(INT32_MAX)) return false;
  std::lock_guard lock(mu_);
  forgetEnded();
  auto start = processStartTime(pid_t(pid));
  if (!start) return false;
  if (auto saved = decodeSchedState(priority)) return restore(pid_t(pid), *start, *saved);
  if (priority & kSavedStateMark) return false;  // a damaged saved state
  return change(pid_t(pid), *start, priority, efficiency);
}

bool LinuxProcessControl::isRaised(uint32_t saved) {
  if (auto s = decodeSchedState(saved)) return isRaisedState(*s);
  return saved == kPriorityHigh || saved == kPriorityRealtime;
}

uint32_t LinuxProcessControl::foregroundPID() { return x11ForegroundPID(options_.display); }

bool LinuxProcessControl::change(pid_t pid, uint64_t startTime, uint32_t priorityClass,
                                 Efficiency efficiency) {
  if (!mayChangeProcess(pid)) return false;
  auto before = readThreadState(pid);
  if (!before) return false;
  const NiceRights rights = niceRights(pid);
  SchedPlan plan =
      planChange(*before, priorityClass, efficiency, rights, pathExists(options_.uclampSwitch));
  if (plan.refused) return false;
  // The nice value first: when the main thread refuses it, nothing else has changed.
  if (plan.nice && !setThreadNice(pid, *plan.nice)) return false;
  if (plan.capUtilization) {
    // A cap someone else chose stays as it is.
    auto current = threadUtilMax(pid);
    plan.capUtilization = current && *current == kUtilMaxNone;
  }

  // Threads are matched field by field against the main thread's values: a thread
  // that chose another value itself keeps it.
  bool capped = false;
  auto apply = [&](pid_t tid, const SchedState& t) {
    if (plan.nice && tid != pid && t.nice == before->nice) setThreadNice(tid, *plan.nice);
    if (plan.policy && t.policy == before->policy)
      setThreadPolicy(tid, *plan.policy, t.resetOnFork);
    if (plan.io && t.io == before->io) setThreadIo(tid, *plan.io);
    if (plan.capUtilization && t.policy == before->policy) {
      auto current = threadUtilMax(tid);
      if (current && *current == kUtilMaxNone && setThreadUtilMax(tid, kUtilCap)) capped = true;
    }
  };
  apply(pid, *before);
  forOtherThreads(pid, apply);

  Applied& a = applied_[pid];
  if (a.startTime != startTime) a = Applied{startTime};
  if (plan.nice) a.nice = plan.nice;
  if (plan.policy) a.policy = plan.policy;
  if (plan.io) a.io = plan.io;
  a.capped = a.capped || capped;
  if (priorityClass != 0) groups_.join(pid, startTime, priorityClass, rights);
  return true;
}

bool LinuxProcessControl::restore(pid_t pid, uint64_t startTime, const SchedState& saved) {
  if (!mayChangeProcess(pid)) return false;
  auto now = readThreadState(pid);
  if (!now) return false;
  // Without a record of the change (none was made through this object), whatever the
  // main thread shows now is taken as the change.
  Applied a{startTime, now->nice, now->policy, now->io, false};
  auto it = applied_.find(pid);
  if (it != applied_.end() && it->second.startTime == startTime) a = it->second;

  auto putBack = [&](pid_t tid, const SchedState& t) {
    bool ok = true;
    if (a.nice && t.nice == *a.nice && t.nice != saved.nice) ok = setThreadNice(tid, saved.nice);
    // Only ordinary policies were ever changed, and only they can be set again freely.
    if (a.policy && t.policy == *a.policy && ordinaryPolicy(saved.policy) &&
        (t.policy != saved.policy || t.resetOnFork != saved.resetOnFork))
      setThreadPolicy(tid, saved.policy, saved.resetOnFork);
    if (a.io && saved.io && t.io == a.io && t.io != saved.io) setThreadIo(tid, *saved.io);
    if (a.capped) {
      auto current = threadUtilMax(tid);
      if (current && *current == kUtilCap) setThreadUtilMax(tid, kUtilMaxReset);
    }
    return ok;
  };
  const bool ok = putBack(pid, *now);
  forOtherThreads(pid, putBack);
  if (it != applied_.end()) applied_.erase(it);
  groups_.leave(pid);
  return ok;
}

void LinuxProcessControl::forgetEnded() {
  for (auto it = applied_.begin(); it != applied_.end();) {
    if (processStartTime(it->first) == it->second.startTime) ++it;
    else it = applied_.erase(it);
  }
  groups_.prune();
}

std::unique_ptr<ProcessControl> makeProcessControl() {
  return std::make_unique<LinuxProcessControl>();
}

}  // namespace os::lnx
