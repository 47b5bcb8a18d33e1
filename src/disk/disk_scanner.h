#pragma once
// The space map: one scan at a time of a drive or folder into a size tree held until the
// next scan starts, with its progress and the largest files met. One per program.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "disk/folder_walk.h"
#include "disk/largest_files.h"
#include "disk/map_node.h"
#include "disk/path_rules.h"
#include "disk/scan_state.h"
#include "disk/tree_drop.h"
#include "os/folders.h"
#include "util/clock.h"

namespace disk {

inline constexpr int kExtraReaders = 24;

class DiskScanner {
 public:
  DiskScanner(os::Folders& folders, util::Clock& clock, int extraReaders = kExtraReaders);
  ~DiskScanner();  // stops a running scan and waits for it
  DiskScanner(const DiskScanner&) = delete;
  DiskScanner& operator=(const DiskScanner&) = delete;

  // Begins a scan of path and returns at once. While a scan runs the request is ignored,
  // unless that scan was asked to stop: then it waits as the pending one (replacing an
  // earlier pending path) and starts when the stopped walk has ended.
  void start(const std::string& path);
  void stop();
  ScanState state() const;
  // Two levels of the folder at path (the root for an empty path or the root's own);
  // none when no map is held or no folder of it has that path.
  std::optional<MapNode> subtree(const std::string& path) const;
  // Up to kLargestShown of the largest files that still exist.
  std::vector<MapNode> largestFiles() const;
  // Takes removed items out of the map and the largest files, without a rescan.
  void removeFromMap(const std::vector<std::string>& paths);

  const PathRules& rules() const { return rules_; }
  // Whether path can be asked about at all (a scan of it can start).
  bool available(const std::string& path) const { return folders_.exists(path); }
  // True when no scan runs (also none pending) before the deadline.
  bool waitIdle(std::chrono::milliseconds deadline) const;
  // The most extra readers that ran at once in the scans so far.
  int mostReadersAtOnce() const { return mostReaders_.load(); }

 private:
  void begin(const std::string& path);  // mu_ held
  void run(const std::string& path, HeldTree previous, const util::StopToken& token);

  os::Folders& folders_;
  util::Clock& clock_;
  const int extraReaders_;
  const PathRules rules_;

  mutable std::mutex mu_;
  mutable std::condition_variable idle_;
  HeldTree root_;
  std::string rootPath_;
  std::string pending_;
  bool scanning_ = false;
  util::MonoTime started_{};
  double duration_ = 0;

  std::atomic<bool> cancel_{false};
  WalkCounters counters_;
  CurrentFolder current_;
  LargestFiles largest_;
  std::atomic<int> mostReaders_{0};
};

}  // namespace disk
