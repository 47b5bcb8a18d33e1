#include "api/disk_state.h"

#include "api/disk_actions.h"
#include "disk/map_json.h"

namespace api {

util::json diskState(const DiskRecords& records) {
  util::json largest = util::json::array();
  for (const disk::MapNode& f : records.scan->largestFiles())
    largest.push_back({{"name", f.Name}, {"path", f.Path}, {"size", f.Size}});
  return {{"scan", disk::toJson(records.scan->state())}, {"largest", std::move(largest)}};
}

}  // namespace api
