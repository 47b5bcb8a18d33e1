#pragma once
// The Disk tab's clean-up: the pile (collector), old temporary files, the Recycle Bin and
// old installers, with their actions and their keys of the disk section.
#include <functional>
#include <memory>

#include "api/server.h"
#include "disk/cleaner.h"
#include "disk/cleanup_cache.h"
#include "disk/collector.h"
#include "util/subsystem.h"

namespace api {

struct DiskRecords;

struct DiskCleanRecords {
  std::unique_ptr<disk::Cleaner> cleaner;
  disk::Collector pile;
  std::unique_ptr<disk::CleanupCache> figures;
  // Told of every temporary-files clean, for the routines that learn a weekly clean.
  std::function<void()> recordClean = [] {};
  // The page's house: the system drive's root ("C:\\", "/").
  std::string home = "/";

  explicit DiskCleanRecords(disk::PathRules rules) : pile(rules) {}
};

// The pile's size as the page sent it: a number in 0 ... 2^63-1, else 0.
int64_t collectedSize(const util::json& value);

// Adds the clean-up actions to r. Makes records.clean from the server's platform when the
// caller gave none; without a trash on the platform nothing is added.
void addCleanActions(util::Registration& r, Server& server, DiskRecords& records);

// The clean-up's keys of the disk section ("cleanup", "collector", "collectorTotal",
// "home", and "canTrash" on each of "largest").
void addCleanState(util::json& section, const DiskRecords& records);

}  // namespace api
