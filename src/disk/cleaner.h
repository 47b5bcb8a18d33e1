#pragma once
// The clean-up's operations over the system's trash and the user's temporary and
// Downloads folders: the safety check, the move to the Recycle Bin, and the figures.
#include <cstdint>
#include <string>
#include <vector>

#include "disk/path_rules.h"
#include "os/cleanup_files.h"
#include "os/trash.h"
#include "util/clock.h"

namespace disk {

// The clean-up figures shown on the Disk tab.
struct CleanupInfo {
  int64_t TempBytes = 0;
  int64_t TempFiles = 0;
  int64_t RecycleBytes = 0;
  int64_t RecycleItems = 0;
  int64_t InstallerBytes = 0;
  std::vector<std::string> Installers;  // full paths
};

struct InstallerList {
  std::vector<std::string> paths;
  int64_t bytes = 0;
};

inline constexpr int64_t kTempMinAgeSeconds = 24 * 3600;
inline constexpr int64_t kInstallerMinAgeSeconds = 30 * 24 * 3600;

// Whether name ends in an installer's extension (.exe .msi .msix .iso .zip, any case).
bool isInstallerName(const std::string& name);

class Cleaner {
 public:
  Cleaner(os::Trash& trash, os::CleanupFiles& files, util::Clock& clock, PathRules rules)
      : trash_(trash), files_(files), clock_(clock), rules_(rules) {}

  bool canTrash(const std::string& path);
  // canTrash of each path, asking the system for its protected places once.
  std::vector<bool> canTrashEach(const std::vector<std::string>& paths);
  // An empty list succeeds at once.
  bool moveToRecycleBin(const std::vector<std::string>& paths);
  os::TrashFigures recycleBinInfo();
  bool emptyRecycleBin();
  os::FileTally cleanTemp();
  InstallerList oldInstallers();
  os::FileTally folderSize(const std::string& folder, int64_t minAgeSeconds);
  CleanupInfo computeFigures();

  const PathRules& rules() const { return rules_; }

 private:
  int64_t nowSeconds() const { return util::unixSeconds(clock_.now()); }

  os::Trash& trash_;
  os::CleanupFiles& files_;
  util::Clock& clock_;
  const PathRules rules_;
};

}  // namespace disk
