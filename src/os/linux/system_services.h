#pragma once
// Linux: a process is a system service when its cgroup says so (/proc/PID/cgroup).
#include <memory>
#include <string>

#include "os/system_services.h"

namespace os::lnx {

class CgroupServices final : public SystemServices {
 public:
  // root holds proc/ ("/" on a real machine).
  explicit CgroupServices(std::string root = "/");
  bool isSystemService(uint32_t pid, int64_t createTime) override;

 private:
  std::string root_;
  uint64_t hundredNsPerTick_;
};

std::unique_ptr<SystemServices> makeSystemServices();

}  // namespace os::lnx
