/*
 * Blocks network traffic for addresses and for whole programs by changing nftables through the
 * Programs runner and by keeping each blocked program's processes in a cgroup v2 group of its own
 * under a shared base group. add, remove, restore and hold each take the mutex, so group folders,
 * nft elements and the origin_ map change for one caller at a time. A program rule is applied in
 * order: the group folder is made, nft gets the element, then running processes are written into
 * the group's cgroup.procs. hold repeats that move for processes started later, and remove sends
 * processes back where they came from before it removes the group.
 */
#include "os/linux/firewall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>

#include "os/linux/child_process.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/nft_rules.h"
#include "os/linux/parse/proc_link.h"
#include "os/linux/programs.h"
#include "os/linux/sys_files.h"

namespace os::lnx {

namespace {

// Compared with the f_type that statfs reports for the cgroup root; any other file system makes
// canBlock false unless FirewallOptions.cgroup2 decides it.
constexpr long kCgroup2Magic = 0x63677270;  // CGROUP2_SUPER_MAGIC

// False both when statfs fails and when the path is on another kind of file system.
bool isCgroup2(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kCgroup2Magic;
}

// stat follows links, so a link to a folder counts as a folder; a missing path gives false.
bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One write call; a short write counts as failure. Without O_CREAT the file must already exist, as
// cgroup.procs does in every cgroup folder, and O_NOFOLLOW makes the open fail on a symbolic link.
bool writeText(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// The rules themselves live in the kernel's nft table and in the cgroup folders, so each call
// checks those (isDir, nft list) instead of a copy; origin_ is the only state kept between calls.
class LinuxFirewall final : public Firewall {
 public:
  // level_ is groupLevel(groupBase) plus one, the depth of a program group one folder under the
  // base; every nft argument list is built with it.
  LinuxFirewall(Programs& programs, FirewallOptions o) : programs_(programs), o_(std::move(o)) {
    nft_ = o_.nft ? *o_.nft : findNft();
    root_ = o_.asRoot.value_or(::geteuid() == 0);
    level_ = groupLevel(o_.groupBase) + 1;
  }

  // Checked on every change, so an explicit cgroup2 option spares the statfs; without root or nft,
  // add fails and restore and hold do nothing.
  bool canBlock() override {
    // Application rules need groups of our own, which only root may make here.
    return root_ && !nft_.empty() && o_.cgroup2.value_or(isCgroup2(o_.cgroupRoot));
  }

  bool add(const FirewallRule& rule) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!canBlock()) return false;
    NftElements e;
    if (!rule.address.empty()) {
      // A false from addAddress ends the call before any folder is made or nft is run.
      if (!addAddress(e, rule.address)) return false;
      // The base group marks rules made since the system started (see restore).
      if (!makeBase()) return false;
      return programs_.runElevated(nft_, nftAddArgs(e, level_));
    }
    if (rule.program.empty()) return false;
    const std::string group = groupOf(rule.program);
    // Remembered so that a failed nft call removes only a group this call created, never one that
    // other rules already use.
    const bool existed = isDir(dirOf(group));
    if (!makeGroup(group)) return false;
    e.groups.push_back(group);
    if (!programs_.runElevated(nft_, nftAddArgs(e, level_))) {
      if (!existed) ::rmdir(dirOf(group).c_str());
      return false;
    }
    // Running processes are moved only after nft accepted the element, so they are never in a
    // group that no rule matches yet.
    moveIn(rule.program, group, runningOf(rule.program));
    return true;
  }

  bool remove(const std::string&, const std::vector<FirewallRule>& gone,
              const std::vector<FirewallRule>& kept) override {
    std::lock_guard<std::mutex> lock(mu_);
    std::set<std::string> keptAddresses, keptPrograms;
    for (const FirewallRule& r : kept) {
      if (!r.address.empty()) keptAddresses.insert(r.address);
      if (!r.program.empty()) keptPrograms.insert(r.program);
    }
    NftElements e;
    std::set<std::string> addresses, groups;
    for (const FirewallRule& r : gone) {
      // The set makes each address go into the removal once, even when several gone rules name it.
      if (!r.address.empty() && !keptAddresses.count(r.address) &&
          addresses.insert(r.address).second)
        addAddress(e, r.address);
      if (!r.program.empty() && !keptPrograms.count(r.program)) {
        const std::string group = groupOf(r.program);
        // A group that no longer exists matches nothing: no element of it can block.
        if (isDir(dirOf(group)) && groups.insert(group).second) e.groups.push_back(group);
      }
    }
    // Nothing left to remove counts as success without running nft.
    if (e.empty()) return true;
    if (nft_.empty() || !programs_.runElevated(nft_, nftRemoveArgs(e, level_))) return false;
    // Reached only when nft succeeded; on failure the groups and their processes stay, so the
    // rules keep holding.
    for (const std::string& group : groups) release(group);
    return true;
  }

  // Rebuilds everything in one nft call when the base group, the nft table or any program group is
  // missing, as after a reboot; when all exist it returns without changes.
  void restore(const std::vector<FirewallRule>& rules) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (rules.empty() || !canBlock()) return;
    bool lost = !isDir(o_.cgroupRoot + "/" + o_.groupBase) ||
                !programs_.runHidden(nft_, {"list", "table", "inet", "quorvane"}).ok();
    NftElements all;
    std::map<std::string, std::string> programs;  // group → program
    for (const FirewallRule& r : rules) {
      if (!r.address.empty()) addAddress(all, r.address);
      if (r.program.empty()) continue;
      const std::string group = groupOf(r.program);
      // A group already in the map is skipped, so it enters the element list and the moves once.
      if (!programs.emplace(group, r.program).second) continue;
      if (!isDir(dirOf(group))) lost = true;
      all.groups.push_back(group);
    }
    if (!lost) return;
    if (!makeBase()) return;
    // The groups are made before nft runs, because the rebuilt elements name them.
    for (const auto& [group, program] : programs) makeGroup(group);
    // One change puts back the whole list.
    if (!programs_.runElevated(nft_, nftRebuildArgs(all, level_))) return;
    for (const auto& [group, program] : programs) moveIn(program, group, runningOf(program));
  }

  void hold(const std::vector<FirewallRule>& rules,
            const std::vector<BlockedProcess>& processes) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!canBlock()) return;
    // For each program rule, only the given processes whose path equals the program are moved;
    // moveIn skips those already inside.
    for (const FirewallRule& r : rules) {
      if (r.program.empty()) continue;
      const std::string group = groupOf(r.program);
      // Lost since (removed by hand): only restore makes it again, with the list's rules.
      if (!isDir(dirOf(group))) continue;
      std::vector<uint32_t> pids;
      for (const BlockedProcess& p : processes)
        if (p.path == r.program) pids.push_back(p.pid);
      moveIn(r.program, group, pids);
    }
    // Forget where ended processes came from.
    for (auto it = origin_.begin(); it != origin_.end();)
      it = pathExists(o_.procRoot + "/" + std::to_string(it->first)) ? std::next(it)
                                                                     : origin_.erase(it);
  }

  void openSettings() override {
    // The first tool found on PATH is started and the call returns; when neither is found nothing
    // happens.
    for (const char* tool : {"firewall-config", "gufw"}) {
      if (findOnPath(tool).empty()) continue;
      // Each asks for administrator rights itself, when it needs them.
      ChildStart child = startChild(tool, {});
      // Reaped in the background so the ended child leaves no zombie behind.
      if (child.started()) reapInBackground(child.pid);
      return;
    }
  }

 private:
  std::string groupOf(const std::string& program) const {
    // Relative to cgroupRoot; dirOf makes it absolute. remove, hold and restore find a program's
    // group again only through this call.
    return blockGroupPath(o_.groupBase, program);
  }
  std::string dirOf(const std::string& group) const { return o_.cgroupRoot + "/" + group; }

  bool makeBase() {
    const std::string base = o_.cgroupRoot + "/" + o_.groupBase;
    // EEXIST counts as success, so every add and restore may call it again.
    return ::mkdir(base.c_str(), 0755) == 0 || errno == EEXIST;
  }
  bool makeGroup(const std::string& group) {
    if (!makeBase()) return false;
    return ::mkdir(dirOf(group).c_str(), 0755) == 0 || errno == EEXIST;
  }

  std::string procFile(uint32_t pid, const char* name) const {
    return o_.procRoot + "/" + std::to_string(pid) + "/" + name;
  }

  // The processes whose executable is exactly program.
  std::vector<uint32_t> runningOf(const std::string& program) const {
    std::vector<uint32_t> pids;
    for (const std::string& name : listDir(o_.procRoot)) {
      // Only names of 1 to 9 digits pass, so stoul can neither throw nor leave 32 bits: the
      // largest, 999999999, fits in uint32_t.
      if (name.empty() || name.size() > 9 ||
          name.find_first_not_of("0123456789") != std::string::npos)
        continue;
      const uint32_t pid = static_cast<uint32_t>(std::stoul(name));
      // Compared with the exact executable path, so a copy of the program at another path is not
      // matched.
      if (exeLinkPath(readLinkText(procFile(pid, "exe"))) == program) pids.push_back(pid);
    }
    return pids;
  }

  // Moves the processes that are not in the group yet, each checked again just before
  // (its pid may belong to another program by now); remembers where each came from.
  void moveIn(const std::string& program, const std::string& group,
              const std::vector<uint32_t>& pids) {
    // The group path gets the leading slash that the process's cgroup path carries, so the two can
    // be compared and origin_ can later be appended to cgroupRoot.
    const std::string target = "/" + group;
    for (uint32_t pid : pids) {
      std::string text;
      if (!readText(procFile(pid, "cgroup"), text)) continue;
      std::optional<std::string> now = unifiedCgroupOf(text);
      // Skipping a process already in the group keeps origin_ from being overwritten with the
      // block group itself.
      if (!now || *now == target) continue;
      if (exeLinkPath(readLinkText(procFile(pid, "exe"))) != program) continue;
      // origin_ changes only when the kernel accepted the write into cgroup.procs.
      if (writeText(dirOf(group) + "/cgroup.procs", std::to_string(pid))) origin_[pid] = *now;
    }
  }

  // Moves every process out of the group, back where it came from (or to the root when
  // that is gone or unknown), then removes the group.
  void release(const std::string& group) {
    std::string text;
    if (readText(dirOf(group) + "/cgroup.procs", text)) {
      // cgroup.procs holds one pid per line; util_split keeps only lines of 1 to 9 digits, so
      // stoul below is within range.
      for (const std::string& line : util_split(text)) {
        const uint32_t pid = static_cast<uint32_t>(std::stoul(line));
        auto it = origin_.find(pid);
        // The group the process came from is used only while it still exists; otherwise, and for a
        // pid with no entry in origin_, the root group.
        std::string back = it != origin_.end() && isDir(o_.cgroupRoot + it->second)
                               ? o_.cgroupRoot + it->second
                               : o_.cgroupRoot;
        if (!writeText(back + "/cgroup.procs", line))
          writeText(o_.cgroupRoot + "/cgroup.procs", line);
        if (it != origin_.end()) origin_.erase(it);
      }
    }
    ::rmdir(dirOf(group).c_str());
  }

  // Splits on newlines; a trailing newline ends the loop without an empty line: "12\n345\n" gives
  // "12" and "345", then start reaches 7, the size.
  static std::vector<std::string> util_split(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.size() <= 9 &&
          line.find_first_not_of("0123456789") == std::string::npos)
        out.push_back(line);
      start = end + 1;
    }
    return out;
  }

  Programs& programs_;
  FirewallOptions o_;
  std::string nft_;
  bool root_ = false;
  int level_ = 2;
  std::mutex mu_;                           // one change of groups at a time
  std::map<uint32_t, std::string> origin_;  // pid → its group before it was moved in
};

}  // namespace

// PATH first, then two fixed places checked for execute permission; an empty result makes canBlock
// false.
std::string findNft() {
  std::string onPath = findOnPath("nft");
  if (!onPath.empty()) return onPath;
  for (const char* p : {"/usr/sbin/nft", "/sbin/nft"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

std::unique_ptr<Firewall> makeFirewall(Programs& programs, FirewallOptions options) {
  return std::make_unique<LinuxFirewall>(programs, std::move(options));
}

}  // namespace os::lnx
