#include "os/linux/process_control.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <set>

#include "os/linux/factory.h"
#include "os/linux/file_read.h"
#include "os/linux/foreground.h"
#include "os/linux/instance.h"
#include "os/linux/parse/desktop_user.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/private_folder.h"
#include "os/linux/sys_files.h"
#include "os/linux/thread_sched.h"

namespace os::lnx {

namespace {

// The utilisation cap of efficiency mode: the frequency governor plans for at most half
// a core's capacity for these threads.
constexpr uint32_t kUtilCap = 512;

// The journal is small: a line per changed process.
constexpr size_t kJournalMax = 1u << 20;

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

struct LiveProcess {
  pid_t pid = 0;
  pid_t ppid = 0;
  uint64_t start = 0;
};

// Every process now, with its parent and start time.
std::vector<LiveProcess> liveProcesses() {
  std::vector<LiveProcess> out;
  std::vector<std::string> names;
  if (!listFolder("/proc", names)) return out;
  std::string text;
  for (const auto& n : names) {
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), pid);
    if (ec != std::errc() || end != n.data() + n.size() || pid <= 0) continue;
    PidStat st;
    if (!readHead("/proc/" + n + "/stat", text, 4096) || !parsePidStat(text, st)) continue;
    out.push_back(LiveProcess{pid, pid_t(st.ppid), st.startTicks});
  }
  return out;
}

// The processes not in the record that descend from a recorded process still running with
// its recorded start time (a few generations: a program started through a shell or a
// launcher still counts), each with the nearest such ancestor. Each generation is no older
// than the one before: an older "child" belongs to an earlier process under the pid.
std::vector<std::pair<pid_t, const JournalProcess*>> inheritorsOf(
    const JournalEntries& left, const std::vector<LiveProcess>& live) {
  std::map<pid_t, const LiveProcess*> byPid;
  for (const LiveProcess& p : live) byPid[p.pid] = &p;
  std::vector<std::pair<pid_t, const JournalProcess*>> out;
  for (const LiveProcess& p : live) {
    if (left.procs.count(p.pid)) continue;
    const LiveProcess* child = &p;
    for (int depth = 0; depth < 8; ++depth) {
      auto parent = byPid.find(child->ppid);
      if (parent == byPid.end() || parent->second->start > child->start) break;
      auto recorded = left.procs.find(child->ppid);
      if (recorded != left.procs.end()) {
        if (recorded->second.start == parent->second->start)
          out.emplace_back(p.pid, &recorded->second);
        break;
      }
      child = parent->second;
    }
  }
  return out;
}

std::optional<pid_t> parentOf(pid_t pid) {
  std::string text;
  PidStat st;
  if (!readHead("/proc/" + std::to_string(pid) + "/stat", text, 4096) || !parsePidStat(text, st))
    return std::nullopt;
  return pid_t(st.ppid);
}

}  // namespace

LinuxProcessControl::LinuxProcessControl(ProcessControlOptions options)
    : options_(std::move(options)), groups_(options_.autogroupSwitch) {
  const long tick = ::sysconf(_SC_CLK_TCK);
  hundredNsPerTick_ = tick > 0 ? 10'000'000 / uint64_t(tick) : 100'000;
  groups_.onRecord = [this](uint64_t id, const std::optional<JournalGroup>& entry) {
    if (entry) journal_.groups[id] = *entry;
    else journal_.groups.erase(id);
    writeJournal();
  };
}

std::optional<uint64_t> LinuxProcessControl::startIfSame(pid_t pid, int64_t createTime) const {
  auto start = processStartTime(pid);
  if (!start) return std::nullopt;
  if (createTime != 0 && int64_t(*start * hundredNsPerTick_) != createTime) return std::nullopt;
  return start;
}

std::optional<uint32_t> LinuxProcessControl::getPriority(uint32_t pid, int64_t createTime) {
  if (pid == 0 || pid > uint32_t(INT32_MAX)) return std::nullopt;  // 0 would mean this program
  if (!startIfSame(pid_t(pid), createTime)) return std::nullopt;
  auto state = readThreadState(pid_t(pid));
  if (!state) return std::nullopt;
  return encodeSchedState(*state);
}

bool LinuxProcessControl::setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                                      int64_t createTime) {
  if (pid == 0 || pid > uint32_t(INT32_MAX)) return false;
  std::lock_guard lock(mu_);
  forgetEnded();
  auto start = startIfSame(pid_t(pid), createTime);
  if (!start) return false;  // gone, or the pid now belongs to another process
  if (auto saved = decodeSchedState(priority)) return restore(pid_t(pid), *start, *saved);
  if (priority & kSavedStateMark) return false;  // a damaged saved state
  return change(pid_t(pid), *start, priority, efficiency);
}

bool LinuxProcessControl::isRaised(uint32_t saved) {
  if (auto s = decodeSchedState(saved)) return isRaisedState(*s);
  return saved == kPriorityHigh || saved == kPriorityRealtime;
}

std::string LinuxProcessControl::raiseRefusedText() {
  return "Quorvane+ lacks the right to raise priorities: CAP_SYS_NICE or a high enough "
         "RLIMIT_NICE";
}

uint32_t LinuxProcessControl::desktopSession() {
  if (::geteuid() != 0) return 0;  // an ordinary user's own apps are the ones that count
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string_view(v ? v : "");
  };
  std::string seat;
  std::optional<uint32_t> seatUid;
  if (readHead(options_.seatFile, seat, 4096)) seatUid = parseSeatActiveUid(seat);
  auto uid = desktopUid(env("SUDO_UID"), env("PKEXEC_UID"), seatUid);
  return uid ? sessionOfUid(*uid) : 0;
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
  if (plan.capUtilization) {
    // A cap someone else chose stays as it is.
    auto current = threadUtilMax(pid);
    plan.capUtilization = current && *current == kUtilMaxNone;
  }
  // What a raised process starts begins with ordinary values again; only with the right
  // to take the flag away later.
  const bool resetOnFork = priorityClass == kPriorityHigh && rights.capSysNice &&
                           ordinaryPolicy(plan.policy.value_or(before->policy));

  Applied a;
  const JournalProcess* inheritedFrom = nullptr;
  if (auto it = applied_.find(pid); it != applied_.end() && it->second.startTime == startTime) {
    a = it->second;
  } else if (auto known = journal_.procs.find(pid);
             known == journal_.procs.end() || known->second.start != startTime) {
    // A process started by a changed one (or by what that one started) inherited the
    // change: the values it shows from it are this program's to put back, to the changed
    // ancestor's old state.
    if (const JournalProcess* p = recordedAncestor(pid, startTime)) {
      if (p->nice && *p->nice == before->nice) a.nice = before->nice;
      if (p->policy && *p->policy == before->policy) a.policy = before->policy;
      if (p->io && before->io && *p->io == *before->io) a.io = before->io;
      a.capped = p->capped;
      if (a.nice || a.policy || a.io) inheritedFrom = p;
    }
  }
  a.startTime = startTime;
  if (plan.nice) a.nice = plan.nice;
  if (plan.policy) a.policy = plan.policy;
  if (plan.io) a.io = plan.io;
  const bool cappedBefore = a.capped;
  a.capped = a.capped || plan.capUtilization;
  a.resetOnFork = a.resetOnFork || resetOnFork;

  // The record goes to disk before the change: a run that ends in between leaves
  // nothing the next start cannot put back. Without a record, no change.
  if (!options_.journalFolder.empty()) {
    JournalProcess entry;
    auto known = journal_.procs.find(pid);
    if (known != journal_.procs.end() && known->second.start == startTime) {
      entry.saved = known->second.saved;  // the state before the first change
    } else {
      entry.saved = inheritedFrom ? inheritedFrom->saved : encodeSchedState(*before);
    }
    entry.start = startTime;
    entry.nice = a.nice;
    entry.policy = a.policy;
    entry.io = a.io;
    entry.capped = a.capped;
    entry.resetOnFork = a.resetOnFork;
    const JournalEntries old = journal_;
    journal_.procs[pid] = entry;
    if (!writeJournal()) {
      journal_ = old;
      return false;
    }
  }

  // The nice value first: when the main thread refuses it, nothing else has changed.
  if (plan.nice && !setThreadNice(pid, *plan.nice)) {
    auto it = applied_.find(pid);
    if ((it == applied_.end() || it->second.startTime != startTime) && journal_.procs.erase(pid))
      writeJournal();
    return false;
  }

  // Threads are matched field by field against the main thread's values: a thread
  // that chose another value itself keeps it.
  bool capped = false;
  auto apply = [&](pid_t tid, const SchedState& t) {
    if (plan.nice && tid != pid && t.nice == before->nice) setThreadNice(tid, *plan.nice);
    if (plan.policy && t.policy == before->policy)
      setThreadPolicy(tid, *plan.policy, t.resetOnFork || resetOnFork);
    else if (resetOnFork && !t.resetOnFork && ordinaryPolicy(t.policy))
      setThreadPolicy(tid, t.policy, true);
    if (plan.io && t.io == before->io) setThreadIo(tid, *plan.io);
    if (plan.capUtilization && t.policy == before->policy) {
      auto current = threadUtilMax(tid);
      if (current && *current == kUtilMaxNone && setThreadUtilMax(tid, kUtilCap)) capped = true;
    }
  };
  apply(pid, *before);
  forOtherThreads(pid, apply);

  a.capped = cappedBefore || capped;
  applied_[pid] = a;
  if (priorityClass != 0) groups_.join(pid, startTime, priorityClass, rights);
  return true;
}

const JournalProcess* LinuxProcessControl::recordedAncestor(pid_t pid, uint64_t startTime) const {
  pid_t child = pid;
  uint64_t childStart = startTime;
  // A few generations: a program started through a shell or a launcher still counts.
  for (int depth = 0; depth < 8; ++depth) {
    auto parent = parentOf(child);
    if (!parent || *parent <= 0 || *parent == child) return nullptr;
    auto parentStart = processStartTime(*parent);
    // A parent is never younger than its child; a younger one took over a reused pid.
    if (!parentStart || *parentStart > childStart) return nullptr;
    auto it = journal_.procs.find(*parent);
    if (it != journal_.procs.end()) return it->second.start == *parentStart ? &it->second : nullptr;
    child = *parent;
    childStart = *parentStart;
  }
  return nullptr;
}

bool LinuxProcessControl::putBack(pid_t pid, const Applied& a, const SchedState& saved) {
  auto now = readThreadState(pid);
  if (!now) return false;
  auto back = [&](pid_t tid, const SchedState& t) {
    bool ok = true;
    if (a.nice && t.nice == *a.nice && t.nice != saved.nice) ok = setThreadNice(tid, saved.nice);
    // Only ordinary policies were ever changed, and only they can be set again freely.
    const bool policyOurs = a.policy && t.policy == *a.policy && ordinaryPolicy(saved.policy);
    const bool flagOurs =
        a.resetOnFork && t.resetOnFork && !saved.resetOnFork && ordinaryPolicy(t.policy);
    const int policy = policyOurs ? saved.policy : t.policy;
    const bool flag = flagOurs ? false : policyOurs ? saved.resetOnFork : t.resetOnFork;
    if ((policyOurs || flagOurs) && (t.policy != policy || t.resetOnFork != flag))
      setThreadPolicy(tid, policy, flag);
    if (a.io && saved.io && t.io == a.io && t.io != saved.io) setThreadIo(tid, *saved.io);
    if (a.capped) {
      auto current = threadUtilMax(tid);
      if (current && *current == kUtilCap) setThreadUtilMax(tid, kUtilMaxReset);
    }
    return ok;
  };
  const bool ok = back(pid, *now);
  forOtherThreads(pid, back);
  return ok;
}

bool LinuxProcessControl::restore(pid_t pid, uint64_t startTime, const SchedState& saved) {
  if (!mayChangeProcess(pid)) return false;
  auto now = readThreadState(pid);
  if (!now) return false;
  // Without a record of the change (none was made through this object, e.g. a process
  // that inherited it), whatever the main thread shows now is taken as the change.
  Applied a{startTime, now->nice, now->policy, now->io, false, now->resetOnFork};
  auto it = applied_.find(pid);
  if (it != applied_.end() && it->second.startTime == startTime) a = it->second;

  const bool ok = putBack(pid, a, saved);
  if (it != applied_.end()) applied_.erase(it);
  groups_.leave(pid);
  if (journal_.procs.erase(pid)) writeJournal();
  return ok;
}

void LinuxProcessControl::forgetEnded() {
  bool dropped = false;
  for (auto it = applied_.begin(); it != applied_.end();) {
    if (processStartTime(it->first) == it->second.startTime) {
      ++it;
    } else {
      auto j = journal_.procs.find(it->first);
      if (j != journal_.procs.end() && j->second.start == it->second.startTime) {
        journal_.procs.erase(j);
        dropped = true;
      }
      it = applied_.erase(it);
    }
  }
  if (dropped) writeJournal();
  groups_.prune();
}

// Replaces the file in one step. Not synced to the disk: the record has to outlive this
// program, not the machine (a restart ends the processes it describes as well), and a
// sync per change would slow every boost down on a busy disk.
static bool replaceFile(int dirFd, const char* name, const std::string& text) {
  const std::string temp = std::string(".") + name + "." + std::to_string(::getpid()) + ".tmp";
  ::unlinkat(dirFd, temp.c_str(), 0);
  UniqueFd fd(
      ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  const bool ok = ::write(fd.get(), text.data(), text.size()) == ssize_t(text.size());
  fd.reset();
  if (!ok || ::renameat(dirFd, temp.c_str(), dirFd, name) != 0) {
    ::unlinkat(dirFd, temp.c_str(), 0);
    return false;
  }
  return true;
}

bool LinuxProcessControl::writeJournal() {
  if (options_.journalFolder.empty()) return true;
  if (!journalDir_.valid()) journalDir_ = openPrivateFolder(options_.journalFolder);
  if (!journalDir_.valid()) return false;
  if (journal_.empty()) {
    return ::unlinkat(journalDir_.get(), kJournalFile, 0) == 0 || errno == ENOENT;
  }
  return replaceFile(journalDir_.get(), kJournalFile, encodeJournal(journal_));
}

int LinuxProcessControl::restoreAfterCrash() {
  std::lock_guard lock(mu_);
  if (options_.journalFolder.empty()) return 0;
  if (!journalDir_.valid()) journalDir_ = openPrivateFolder(options_.journalFolder);
  if (!journalDir_.valid()) return 0;
  std::string text;
  UniqueFd file(::openat(journalDir_.get(), kJournalFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return 0;
  char buf[4096];
  for (ssize_t n; (n = ::read(file.get(), buf, sizeof buf)) > 0 && text.size() < kJournalMax;)
    text.append(buf, size_t(n));
  file.reset();
  const JournalEntries left = parseJournal(text);

  auto appliedOf = [](const JournalProcess& p) {
    return Applied{p.start, p.nice, p.policy, p.io, p.capped, p.resetOnFork};
  };
  int restored = 0;
  // Processes started since by a changed one, or by what it started, inherited its
  // values: they go back to its old state too (only threads still showing those values
  // change).
  const std::vector<LiveProcess> live = liveProcesses();
  for (const auto& [pid, ancestor] : inheritorsOf(left, live)) {
    auto saved = decodeSchedState(ancestor->saved);
    if (saved && mayChangeProcess(pid) && putBack(pid, appliedOf(*ancestor), *saved)) ++restored;
  }
  // Only a process with the recorded start time is the one that was changed.
  for (const auto& [pid, p] : left.procs) {
    auto saved = decodeSchedState(p.saved);
    if (!saved || processStartTime(pid) != p.start || !mayChangeProcess(pid)) continue;
    if (putBack(pid, appliedOf(p), *saved)) ++restored;
  }
  for (const auto& [id, g] : left.groups) restoreGroupAfterCrash(id, g);

  journal_ = JournalEntries{};
  applied_.clear();
  ::unlinkat(journalDir_.get(), kJournalFile, 0);
  return restored;
}

std::unique_ptr<ProcessControl> makeProcessControl() {
  ProcessControlOptions options;
  options.journalFolder = defaultRuntimeFolder();
  return std::make_unique<LinuxProcessControl>(options);
}

}  // namespace os::lnx
