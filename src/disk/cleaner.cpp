/*
 * Implements the clean-up operations by handing the work to the trash and clean-up file services,
 * and measures file ages against the clock's current Unix seconds. computeFigures combines the
 * temp folder tally, the trash figures and the old installers into one CleanupInfo. Each canTrash
 * check passes the system's protected places and a parent resolver to the shared disk::canTrash
 * rule.
 */
#include "disk/cleaner.h"

#include "disk/collector.h"
#include "disk/trash_rules.h"
#include "util/strings.h"

namespace disk {

bool isInstallerName(const std::string& name) {
  const std::string n = util::lower(name);
  for (const char* ext : {".exe", ".msi", ".msix", ".iso", ".zip"})
    if (n.size() > std::string_view(ext).size() && util::endsWith(n, ext)) return true;
  return false;
}

bool Cleaner::canTrash(const std::string& path) {
  return disk::canTrash(path, trash_.protectedPlaces(), rules_,
                        [this](const std::string& p) { return trash_.resolveParent(p); });
}

std::vector<bool> Cleaner::canTrashEach(const std::vector<std::string>& paths) {
  const os::ProtectedPlaces places = trash_.protectedPlaces();
  std::vector<bool> out;
  for (const std::string& p : paths)
    out.push_back(disk::canTrash(p, places, rules_,
                                 [this](const std::string& q) { return trash_.resolveParent(q); }));
  return out;
}

bool Cleaner::moveToRecycleBin(const std::vector<std::string>& paths) {
  if (paths.empty()) return true;
  return trash_.moveToTrash(paths);
}

os::TrashFigures Cleaner::recycleBinInfo() { return trash_.figures(); }

bool Cleaner::emptyRecycleBin() { return trash_.empty(); }

os::FileTally Cleaner::cleanTemp() {
  const std::string folder = files_.tempFolder();
  if (folder.empty()) return {};
  // Only files modified before the cutoff are removed: with now at 100000, the cutoff is 100000 -
  // 86400 = 13600.
  return files_.removeOlderThan(folder, nowSeconds() - kTempMinAgeSeconds);
}

InstallerList Cleaner::oldInstallers() {
  InstallerList out;
  const std::string folder = files_.downloadsFolder();
  if (folder.empty()) return out;
  const int64_t cutoff = nowSeconds() - kInstallerMinAgeSeconds;
  for (const os::PlainFile& f : files_.filesIn(folder)) {
    // Skips names that are not installers and files modified at or after the cutoff, so a file
    // exactly 30 days old is kept. Sizes are summed with addSizes, so the total saturates instead
    // of overflowing.
    if (!isInstallerName(f.name) || f.modified >= cutoff) continue;
    out.paths.push_back(rules_.join(folder, f.name));
    out.bytes = addSizes(out.bytes, f.size);
  }
  return out;
}

os::FileTally Cleaner::folderSize(const std::string& folder, int64_t minAgeSeconds) {
  if (folder.empty()) return {};
  return files_.sizeOlderThan(folder, nowSeconds() - minAgeSeconds);
}

CleanupInfo Cleaner::computeFigures() {
  CleanupInfo info;
  const os::FileTally temp = folderSize(files_.tempFolder(), kTempMinAgeSeconds);
  info.TempBytes = temp.bytes;
  info.TempFiles = temp.files;
  const os::TrashFigures bin = recycleBinInfo();
  info.RecycleBytes = bin.bytes;
  info.RecycleItems = bin.items;
  InstallerList installers = oldInstallers();
  info.InstallerBytes = installers.bytes;
  info.Installers = std::move(installers.paths);
  return info;
}

}  // namespace disk
