#pragma once
// Whether a process belongs to a system service rather than to the user's session: the
// watch over the system's start-up never measures nor calms those.
#include <cstdint>

namespace os {

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // createTime (as the process table gives it) names the one process meant; a pid that
  // now belongs to another process, or one that can't be read, counts as a service (left
  // alone). Linux: the process's cgroup lies under the service manager's system, machine
  // or init part. Windows: services run in session 0 and are left out by session alone,
  // so none is one here.
  virtual bool isSystemService(uint32_t pid, int64_t createTime) = 0;
};

}  // namespace os
