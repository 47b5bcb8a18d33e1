#include "os/linux/autogroup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "os/linux/fd.h"
#include "os/linux/file_read.h"
#include "os/linux/sys_files.h"
#include "os/linux/thread_sched.h"

namespace os::lnx {

namespace {

std::string autogroupPath(pid_t pid) { return "/proc/" + std::to_string(pid) + "/autogroup"; }

bool writeGroupFile(pid_t pid, int nice) {
  UniqueFd fd(::open(autogroupPath(pid).c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  std::string text = std::to_string(nice);
  return ::write(fd.get(), text.data(), text.size()) == ssize_t(text.size());
}

bool inGroup(pid_t pid, uint64_t id) {
  auto g = readAutogroup(pid);
  return g && g->id == id;
}

// Any living process of the group, found the slow way: only needed when every process
// that was changed in it has ended or left it.
pid_t anyProcessOf(uint64_t id) {
  std::vector<std::string> names;
  if (!listFolder("/proc", names)) return 0;
  for (const auto& n : names) {
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), pid);
    if (ec == std::errc() && end == n.data() + n.size() && inGroup(pid, id)) return pid;
  }
  return 0;
}

}  // namespace

std::optional<Autogroup> readAutogroup(pid_t pid) {
  std::string text;
  if (!readHead(autogroupPath(pid), text, 256)) return std::nullopt;
  return parseAutogroup(text);
}

AutogroupKeeper::AutogroupKeeper(std::string switchPath) : switchPath_(std::move(switchPath)) {}

AutogroupKeeper::~AutogroupKeeper() {
  for (const auto& [id, g] : groups_)
    if (g.current != g.original) writeNice(id, 0, g.original);
}

bool AutogroupKeeper::enabled() const { return readAttribute(switchPath_) == "1"; }

void AutogroupKeeper::join(pid_t pid, uint64_t startTime, uint32_t priorityClass,
                           const NiceRights& rights) {
  prune();
  if (!rights.capSysAdmin || !enabled()) return;
  auto group = readAutogroup(pid);
  if (!group) return;
  // A process that moved to another session since its last change leaves that group.
  for (const auto& [id, g] : groups_) {
    if (id != group->id && g.members.count(pid)) {
      leave(pid);
      break;
    }
  }
  auto it = groups_.find(group->id);
  const bool known = it != groups_.end();
  const int original = known ? it->second.original : group->nice;
  auto wanted = niceForClass(priorityClass, original);
  if (!wanted || (*wanted < 0 && !mayLowerGroupNiceTo(*wanted, rights)) ||
      (original < 0 && !mayLowerGroupNiceTo(original, rights))) {
    leave(pid);
    return;
  }
  Group& g = groups_[group->id];
  if (!known) g.original = g.current = group->nice;
  g.members[pid] = Member{startTime, *wanted};  // a process changed again wants its latest class
  settle(group->id, pid);
}

void AutogroupKeeper::leave(pid_t pid) {
  for (auto& [id, g] : groups_) {
    if (g.members.erase(pid)) {
      settle(id, pid);
      return;
    }
  }
}

void AutogroupKeeper::prune() {
  std::vector<uint64_t> changed;
  for (auto& [id, g] : groups_) {
    bool any = false;
    for (auto m = g.members.begin(); m != g.members.end();) {
      if (processStartTime(m->first) == m->second.startTime) {
        ++m;
      } else {
        m = g.members.erase(m);
        any = true;
      }
    }
    if (any) changed.push_back(id);
  }
  for (uint64_t id : changed) settle(id, 0);
}

void AutogroupKeeper::settle(uint64_t id, pid_t via) {
  auto it = groups_.find(id);
  if (it == groups_.end()) return;
  Group& g = it->second;
  int value = g.original;
  if (!g.members.empty()) {
    value = g.members.begin()->second.wanted;
    for (const auto& [pid, m] : g.members) value = std::min(value, m.wanted);
  }
  if (value != g.current && writeNice(id, via, value)) g.current = value;
  // Once nothing is wanted of it the group is forgotten, also when it can no longer be
  // written because every process in it has ended (the group ended with them).
  if (g.members.empty()) groups_.erase(it);
}

bool AutogroupKeeper::writeNice(uint64_t id, pid_t via, int nice) {
  std::vector<pid_t> candidates;
  if (via > 0) candidates.push_back(via);
  if (auto it = groups_.find(id); it != groups_.end())
    for (const auto& [pid, m] : it->second.members) candidates.push_back(pid);
  for (pid_t pid : candidates)
    if (inGroup(pid, id)) return writeGroupFile(pid, nice);
  pid_t any = anyProcessOf(id);
  return any > 0 && writeGroupFile(any, nice);
}

}  // namespace os::lnx
