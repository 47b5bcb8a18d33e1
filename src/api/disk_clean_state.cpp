/*
 * Fills the clean-up keys of the disk section from the clean records: the cached figures, the pile
 * with its total, and home. It then marks each entry of an existing "largest" array with whether
 * the cleaner may trash it. Without clean records it adds nothing.
 */
#include "api/disk_actions.h"
#include "api/disk_clean_actions.h"
#include "os/platform.h"

namespace api {

namespace {

util::json toJson(const disk::CleanupInfo& info) {
  return {{"tempBytes", info.TempBytes},           {"tempFiles", info.TempFiles},
          {"recycleBytes", info.RecycleBytes},     {"recycleItems", info.RecycleItems},
          {"installerBytes", info.InstallerBytes}, {"installers", info.Installers}};
}

}  // namespace

void addCleanState(util::json& section, const DiskRecords& records) {
  if (!records.clean) return;
  DiskCleanRecords& c = *records.clean;
  section["cleanup"] = toJson(c.figures->cleanup());
  util::json pile = util::json::array();
  for (const disk::Collected& item : c.pile.items())
    pile.push_back({{"path", item.Path}, {"name", item.Name}, {"size", item.Size}});
  section["collector"] = std::move(pile);
  section["collectorTotal"] = c.pile.total();
  section["home"] = c.home;
  // diskState puts "largest" in before calling this; without it as an array there is nothing to
  // mark.
  if (!section.contains("largest") || !section["largest"].is_array()) return;
  util::json& largest = section["largest"];
  std::vector<std::string> paths;
  // An entry without a path is asked about as an empty string, so paths stays index-aligned with
  // largest and with allowed.
  for (const util::json& f : largest) paths.push_back(f.value("path", std::string()));
  const std::vector<bool> allowed = c.cleaner->canTrashEach(paths);
  for (size_t i = 0; i < largest.size(); ++i) largest[i]["canTrash"] = bool(allowed[i]);
}

}  // namespace api
