/*
 * Decides whether a process is a system service from its unified cgroup path under root_, then
 * checks its start time against createTime so a reused pid is not judged. An unreadable or
 * unparsable process counts as a service.
 */
#include "os/linux/system_services.h"

#include <unistd.h>

#include "os/linux/file_read.h"
#include "os/linux/parse/cgroup.h"
#include "os/linux/parse/pid_files.h"

namespace os::lnx {

CgroupServices::CgroupServices(std::string root) : root_(std::move(root)) {
  if (root_.empty() || root_.back() != '/') root_ += '/';
  const long tick = ::sysconf(_SC_CLK_TCK);
  // createTime is in 100 ns units: at 100 ticks per second, each tick is 100'000 of them, also the
  // fallback when sysconf fails.
  hundredNsPerTick_ = tick > 0 ? 10'000'000 / uint64_t(tick) : 100'000;
}

bool CgroupServices::isSystemService(uint32_t pid, int64_t createTime) {
  const std::string dir = root_ + "proc/" + std::to_string(pid) + "/";
  std::string text;
  if (!readHead(dir + "cgroup", text, 64 * 1024)) return true;
  const std::optional<std::string_view> path = unifiedCgroupPath(text);
  const bool service = path && isServiceCgroup(*path);
  // Read after the cgroup: the answer is the named process's only while it still runs.
  std::string stat;
  PidStat st;
  if (!readHead(dir + "stat", stat, 4096) || !parsePidStat(stat, st)) return true;
  if (createTime != 0 && int64_t(st.startTicks * hundredNsPerTick_) != createTime) return true;
  return service;
}

std::unique_ptr<SystemServices> makeSystemServices() { return std::make_unique<CgroupServices>(); }

}  // namespace os::lnx
