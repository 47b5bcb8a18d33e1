/*
 * Builds the clean-up records from the server's platform when the caller gave none, then registers
 * the clean-up and pile actions on them. Each action works through the shared cleaner and then
 * asks the figures cache to refresh, so the next state document shows the new numbers. The pile
 * actions first normalize paths with the pile's own rules, so adding and removing the same path
 * meet on one entry. Trashing the pile checks each item's existence, preferring the scanner's
 * view, and drops the trashed paths from the scan's map.
 */
#include "api/disk_clean_actions.h"

#include <cmath>

#include "api/actions.h"
#include "api/disk_actions.h"
#include "disk/clean_texts.h"
#include "disk/pile_trash.h"
#include "disk/trash_rules.h"
#include "learn/routines.h"
#include "os/basics.h"
#include "os/platform.h"
#include "util/tasks.h"

namespace api {

// Any other JSON type gives 0, and so does null when the page sent no size. For example, 1500
// gives 1500, -5 gives 0, 1.5e3 gives 1500, and NaN or a string gives 0.
int64_t collectedSize(const util::json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    // An unsigned value above INT64_MAX becomes 0 instead of wrapping to a negative size.
    return v <= uint64_t(INT64_MAX) ? int64_t(v) : 0;
  }
  if (value.is_number_integer()) return std::max<int64_t>(value.get<int64_t>(), 0);
  if (!value.is_number_float()) return 0;
  const double d = value.get<double>();
  // 2^63 itself is the first double past the largest size.
  if (!std::isfinite(d) || d < 0 || d >= 9223372036854775808.0) return 0;
  // The value is truncated toward zero, so 12.9 gives 12.
  return int64_t(d);
}

namespace {

// Returns null when the platform lacks a trash, clean-up files or folders; addCleanActions then
// adds nothing.
std::shared_ptr<DiskCleanRecords> programRecords(Server& server) {
  os::Platform& p = server.platform;
  if (!p.trash || !p.cleanupFiles || !p.folders) return nullptr;
  auto clean = std::make_shared<DiskCleanRecords>(
      disk::PathRules{p.folders->separator(), p.folders->ignoresCase()});
  clean->cleaner = std::make_unique<disk::Cleaner>(*p.trash, *p.cleanupFiles, util::systemClock(),
                                                   clean->pile.rules());
  clean->recordClean = [] { learn::routineRecordClean(util::systemClock()); };
  // home stays "/" unless the separator is a backslash and counters exist; it then becomes the
  // system drive's text followed by a backslash.
  if (p.folders->separator() == '\\' && p.counters) clean->home = p.counters->systemDrive() + "\\";
  // The figures job holds a raw pointer. cleaner is declared before figures in the same record, so
  // figures is destroyed first.
  disk::Cleaner* cleaner = clean->cleaner.get();
  clean->figures = std::make_unique<disk::CleanupCache>(
      [cleaner] { return cleaner->computeFigures(); }, util::systemClock(),
      [](std::function<void()> job) { util::startTask("cleanup figures", std::move(job)); });
  return clean;
}

}  // namespace

void addCleanActions(util::Registration& r, Server& server, DiskRecords& records) {
  // Records given by the caller are kept as they are.
  if (!records.clean) records.clean = programRecords(server);
  if (!records.clean) return;
  // Each action holds this shared pointer, so the records live as long as the actions do.
  std::shared_ptr<DiskCleanRecords> c = records.clean;
  // Null when there is no scanner; the existence check and the map update below handle that case.
  disk::DiskScanner* scan = records.scan.get();
  // The terms are read once, at registration, and copied into the actions that name the bin or the
  // system.
  const std::string bin = os::terms().recycleBin;
  const std::string system = os::terms().system;

  r.actions["disk.cleanTemp"] = [c](const util::json&) {
    // Recorded before cleaning, so it is recorded even when nothing is removed.
    c->recordClean();
    const os::FileTally removed = c->cleaner->cleanTemp();
    c->figures->refreshCleanup();
    return util::ActionResult{true, disk::removedTempText(removed.files, removed.bytes)};
  };
  r.actions["disk.emptyRecycle"] = [c, bin](const util::json&) {
    const bool ok = c->cleaner->emptyRecycleBin();
    c->figures->refreshCleanup();
    return util::ActionResult{ok, ok ? disk::binEmptiedText(bin) : disk::binNotEmptiedText(bin)};
  };
  r.actions["disk.trashInstallers"] = [c, bin](const util::json&) {
    const disk::InstallerList found = c->cleaner->oldInstallers();
    const bool ok = c->cleaner->moveToRecycleBin(found.paths);
    c->figures->refreshCleanup();
    if (!ok) return util::ActionResult{false, disk::installersNotMovedText()};
    // The count is the number of installers found; moveToRecycleBin took them all in one call.
    return util::ActionResult{true, disk::movedInstallersText(int64_t(found.paths.size()), bin)};
  };
  r.actions["collector.add"] = [c, system](const util::json& body) {
    const std::string path = textParam(body, "path");
    // The raw path is checked before it is normalized for the pile.
    if (!c->cleaner->canTrash(path))
      return util::ActionResult{false, disk::systemNeedsItText(system)};
    // When the body is no object or has no size, this is null, which collectedSize turns into 0.
    const util::json size = body.is_object() && body.contains("size") ? body["size"] : util::json();
    // When cleanPath gives nothing, the path is stored as sent.
    c->pile.add(disk::cleanPath(path, c->pile.rules()).value_or(path), collectedSize(size));
    return util::ActionResult{true, ""};
  };
  r.actions["collector.remove"] = [c](const util::json& body) {
    const std::string path = textParam(body, "path");
    // Normalized the same way as in collector.add, so it matches the stored entry.
    c->pile.remove(disk::cleanPath(path, c->pile.rules()).value_or(path));
    return util::ActionResult{true, ""};
  };
  r.actions["collector.clear"] = [c](const util::json&) {
    c->pile.clear();
    return util::ActionResult{true, ""};
  };
  os::Folders* folders = server.platform.folders.get();
  std::function<bool(const std::string&)> exists = [scan, folders](const std::string& p) {
    // Uses the scanner's view when there is one, else asks the folders.
    return scan ? scan->available(p) : folders->exists(p);
  };
  r.actions["collector.trash"] = [c, scan, exists, bin](const util::json&) {
    const disk::PileOutcome out = disk::trashPile(
        c->pile, *c->cleaner, exists,
        [scan](const std::vector<std::string>& gone) {
          // Paths that were trashed leave the space map, so the largest files no longer list them.
          if (scan) scan->removeFromMap(gone);
        });
    c->figures->refreshCleanup();
    if (!out.ok) return util::ActionResult{false, disk::itemsNotMovedText()};
    return util::ActionResult{true, disk::movedItemsText(out.items, out.bytes, bin)};
  };
}

}  // namespace api
