/*
 * Registers the disk subsystem: folder scan actions, drive speed test actions, a "/api/diskmap"
 * route returning a scanned subtree, and the "disk" state section. It also adds a start step that
 * runs automatic speed tests on a task, the clean actions, and a quit step that stops the scan.
 * The one-argument overload fills a shared DiskRecords from the platform and App, then hands it to
 * the two-argument one. All handlers share that DiskRecords.
 */
#include "api/disk_actions.h"

#include "api/actions.h"
#include "api/disk_clean_actions.h"
#include "api/disk_state.h"
#include "app/app.h"
#include "disk/auto_speed_tests.h"
#include "disk/list_drives.h"
#include "disk/map_json.h"
#include "os/platform.h"
#include "settings/settings_store.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace api {

namespace {

// Every route answer is status 200 JSON with a trailing newline, even when the value is null.
util::RouteReply jsonRoute(const util::json& value) {
  return util::RouteReply{200, "application/json", util::toJsonText(value) + "\n"};
}

// The first pair with that key wins; a missing key gives "".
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
    // No path means the system root, when counters exist to name it.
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
    // An unknown or absent path answers with a null body.
    std::optional<disk::MapNode> node = records->scan->subtree(queryValue(q, "path"));
    return jsonRoute(node ? disk::toJson(*node) : util::json(nullptr));
  };
  r.actions["disk.testAll"] = [records](const util::json&) {
    // Without drives or a speed tester nothing is queued, yet the reply is still success.
    if (records->drives && records->speed) {
      std::vector<std::string> letters;
      for (const disk::Drive& d : disk::listDrives(*records->drives)) letters.push_back(d.Letter);
      records->speed->enqueue(letters);
    }
    return util::ActionResult{true, ""};
  };
  r.actions["disk.test"] = [records](const util::json& body) {
    // Only a drive the system lists: the queue never holds names from outside.
    const std::string letter = textParam(body, "letter");
    // An empty letter, or a missing drives or speed tester, reports success with nothing queued.
    if (letter.empty() || !records->drives || !records->speed) return util::ActionResult{true, ""};
    for (const disk::Drive& d : disk::listDrives(*records->drives))
      if (d.Letter == letter) records->speed->enqueue({letter});
    return util::ActionResult{true, ""};
  };
  // The largest files are looked at on the disk for every request.
  r.sections.push_back({"disk", "disk", [records] { return diskState(*records); }, true});
  r.startSteps.push_back([records] {
    if (!records->drives || !records->speed) return;
    // The task receives a stop token, which autoSpeedTests gets so it can stop early.
    util::startTask("drive speed tests at start", [records](const util::StopToken& stop) {
      // Leftovers are removed before any test is run.
      records->drives->removeLeftovers();
      disk::AutoTestPeers peers;
      peers.busy = records->busy;
      peers.measured = [records](const std::string& key) {
        // With no speedResults function, no drive counts as already measured.
        return records->speedResults && records->speedResults().count(key) > 0;
      };
      disk::autoSpeedTests(*records->speed, *records->drives, *records->clock, peers, stop);
    });
  });
  addCleanActions(r, server, *records);
  r.quitSteps.push_back([records] { records->scan->stop(); });
  return r;
}

util::Registration diskRegistration(Server& server) {
  auto records = std::make_shared<DiskRecords>();
  // The scanner dereferences the platform's folders and times itself by the system clock.
  records->scan = std::make_unique<disk::DiskScanner>(*server.platform.folders, util::systemClock());
  records->drives = server.platform.drives.get();
  if (records->drives) {
    // A speed tester exists only when the platform has drives. Each result is stored in the
    // settings under its key, replacing an earlier one.
    records->speed = std::make_unique<disk::SpeedTester>(
        *records->drives, *records->clock, [](const std::string& key, const app::SpeedResult& r) {
          app::withSettings([&](app::Settings& s) { s.SpeedResults[key] = r; });
        });
  }
  // Returns a copy of the stored results, read under the settings lock.
  records->speedResults = [] {
    return app::settingsStore().read([](const app::Settings& s) { return s.SpeedResults; });
  };
  if (app::App* a = server.app) {
    // driveRates and busy are set only with an App; without one they stay unset.
    records->driveRates = [a] { return a->snapshot()->stats.DriveRates; };
    records->busy = [a] {
      std::shared_ptr<const app::StateSnapshot> snap = a->snapshot();
      // Busy while a boost runs, or while CPU or disk busy is above 40.
      return snap->boostActive || snap->stats.CPU > 40 || snap->stats.DiskBusy > 40;
    };
  }
  return diskRegistration(server, std::move(records));
}

}  // namespace api
