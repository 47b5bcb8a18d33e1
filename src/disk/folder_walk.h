#pragma once
// One walk of a folder tree into the space map's size tree: every folder with its total
// size and file count, and its kMaxEntries largest entries plus one lump of the rest.
//
// The walk keeps its own stack (no recursion: a chain of folders 100,000 deep is only a
// longer vector), keeps at most a few folders of each reader open, and hands subfolders
// to the extra readers of the pool whenever one is free.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "disk/largest_files.h"
#include "disk/map_node.h"
#include "disk/path_rules.h"
#include "disk/reader_pool.h"
#include "os/folders.h"
#include "util/tasks.h"

namespace disk {

// The folder being listed, as the state shows it (the tail of a very deep path).
class CurrentFolder {
 public:
  void set(std::string_view path);
  std::string get() const;

 private:
  mutable std::mutex mu_;
  std::string path_;
};

struct WalkCounters {
  std::atomic<int64_t> files{0};
  std::atomic<int64_t> bytes{0};
  std::atomic<int64_t> denied{0};
};

struct WalkContext {
  PathRules rules;
  WalkCounters& counters;
  CurrentFolder& current;
  LargestFiles& largest;
  const std::atomic<bool>& cancel;
  util::StopToken stop;
  ReaderPool& pool;

  bool stopped() const { return cancel.load(std::memory_order_relaxed) || stop.stopRequested(); }
};

// Walks the folder open in dir into a node named name. Returns when the whole tree is
// summed up, every reader it started included.
MapNode walkFolder(WalkContext& ctx, std::unique_ptr<os::OpenFolder> dir, std::string name,
                   std::string path);

}  // namespace disk
