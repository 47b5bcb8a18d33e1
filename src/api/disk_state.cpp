#include "api/disk_state.h"

#include "api/disk_actions.h"
#include "api/disk_clean_actions.h"
#include "disk/map_json.h"

namespace api {

util::json diskState(const DiskRecords& records) {
  util::json largest = util::json::array();
  for (const disk::MapNode& f : records.scan->largestFiles())
    largest.push_back({{"name", f.Name}, {"path", f.Path}, {"size", f.Size}});
  util::json section = {{"scan", disk::toJson(records.scan->state())}, {"largest", std::move(largest)}};
  addCleanState(section, records);
  return section;
}

}  // namespace api
