#include "api/disk_actions.h"

#include "api/actions.h"
#include "api/disk_clean_actions.h"
#include "api/disk_state.h"
#include "disk/map_json.h"
#include "os/platform.h"
#include "util/clock.h"

namespace api {

namespace {

util::RouteReply jsonRoute(const util::json& value) {
  return util::RouteReply{200, "application/json", util::toJsonText(value) + "\n"};
}

std::string queryValue(const util::RouteRequest& q, const std::string& key) {
  for (const auto& [k, v] : q.query)
    if (k == key) return v;
  return {};
}

}  // namespace

util::Registration diskRegistration(Server& server, std::shared_ptr<DiskRecords> records) {
  util::Registration r;
  r.subsystem = "disk";
  os::Platform& platform = server.platform;

  r.actions["disk.scan"] = [records, &platform](const util::json& body) {
    std::string path = textParam(body, "path");
    if (path.empty() && platform.counters) path = platform.counters->systemRoot();
    if (path.empty() || !records->scan->available(path)) return util::ActionResult{false, "That drive isn't available."};
    records->scan->start(path);
    return util::ActionResult{true, ""};
  };
  r.actions["disk.stop"] = [records](const util::json&) {
    records->scan->stop();
    return util::ActionResult{true, ""};
  };
  r.routes["/api/diskmap"] = [records](const util::RouteRequest& q) {
    std::optional<disk::MapNode> node = records->scan->subtree(queryValue(q, "path"));
    return jsonRoute(node ? disk::toJson(*node) : util::json(nullptr));
  };
  r.sections.push_back({"disk", "disk", [records] { return diskState(*records); }});
  addCleanActions(r, server, *records);
  r.quitSteps.push_back([records] { records->scan->stop(); });
  return r;
}

util::Registration diskRegistration(Server& server) {
  auto records = std::make_shared<DiskRecords>();
  records->scan = std::make_unique<disk::DiskScanner>(*server.platform.folders, util::systemClock());
  return diskRegistration(server, std::move(records));
}

}  // namespace api
