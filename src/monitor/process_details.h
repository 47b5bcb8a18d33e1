#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "monitor/detail_cache.h"
#include "os/processes.h"

namespace monitor {

// The slow details of a process's program (path, descriptive fields, display name,
// icon), cached for the life of the program. The system is asked without any lock held,
// so two callers may look up the same key at once and store the same answer.
class ProcessDetails {
 public:
  static constexpr size_t kPathCacheBound = 4000;

  explicit ProcessDetails(os::Processes& processes) : os_(processes), paths_(kPathCacheBound) {}

  // createTime -1 when the caller does not know it.
  std::string processPath(uint32_t pid, int64_t createTime);
  std::string versionString(const std::string& path, const std::string& field);
  std::string friendlyName(const std::string& name, const std::string& path);
  std::optional<std::string> iconPNG(const std::string& path);

  size_t cachedPaths() const { return paths_.size(); }

 private:
  os::Processes& os_;
  DetailCache<std::string> paths_;
  DetailCache<std::string> versions_;
  DetailCache<std::optional<std::string>> icons_;
};

}  // namespace monitor
