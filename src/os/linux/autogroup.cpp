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

// The living processes of the group, found the slow way (every process's group file).
// none and false when /proc can't be listed.
bool processesOf(uint64_t id, std::vector<pid_t>& out, bool firstOnly) {
  out.clear();
  std::vector<std::string> names;
  if (!listFolder("/proc", names)) return false;
  for (const auto& n : names) {
    pid_t pid = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), pid);
    if (ec == std::errc() && end == n.data() + n.size() && pid > 0 && inGroup(pid, id)) {
      out.push_back(pid);
      if (firstOnly) break;
    }
  }
  return true;
}

pid_t anyProcessOf(uint64_t id) {
  std::vector<pid_t> found;
  processesOf(id, found, true);
  return found.empty() ? 0 : found.front();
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

int AutogroupKeeper::valueFor(uint64_t id, const Group& g) const {
  if (g.members.empty()) return g.original;
  const int wanted = g.members.begin()->second.wanted;
  for (const auto& [pid, m] : g.members)
    if (m.wanted != wanted) return g.original;
  // Every process in the group must be one of the changed ones (a process that shows
  // neither its group nor its start time counts as a bystander).
  std::vector<pid_t> inGroupNow;
  if (!processesOf(id, inGroupNow, false) || inGroupNow.empty()) return g.original;
  for (pid_t pid : inGroupNow) {
    auto m = g.members.find(pid);
    if (m == g.members.end() || processStartTime(pid) != m->second.startTime) return g.original;
  }
  return wanted;
}

void AutogroupKeeper::settle(uint64_t id, pid_t via) {
  auto it = groups_.find(id);
  if (it == groups_.end()) return;
  Group& g = it->second;
  const int value = valueFor(id, g);
  if (value != g.current) {
    if (value != g.original && g.current == g.original && onRecord) {
      // Recorded before the group changes, with a process that is in it.
      pid_t member = via > 0 ? via : g.members.empty() ? 0 : g.members.begin()->first;
      auto start = member > 0 ? processStartTime(member) : std::nullopt;
      if (!start) return;
      onRecord(id, JournalGroup{g.original, member, *start});
    }
    if (writeNice(id, via, value)) g.current = value;
    if (g.current == g.original && onRecord) onRecord(id, std::nullopt);
  }
  // Once nothing is wanted of it the group is forgotten, also when it can no longer be
  // written because every process in it has ended (the group ended with them).
  if (g.members.empty()) {
    if (g.current != g.original && onRecord) onRecord(id, std::nullopt);
    groups_.erase(it);
  }
}

bool restoreGroupAfterCrash(uint64_t id, const JournalGroup& entry) {
  pid_t via = 0;
  if (processStartTime(entry.via) == entry.viaStart && inGroup(entry.via, id)) via = entry.via;
  else via = anyProcessOf(id);
  return via > 0 && writeGroupFile(via, entry.original);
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
