/*
 * Runs at most one background walk at a time. Under mu_, start either begins a walk through begin
 * or, once stop was called, records the path as pending. run walks the tree on a task; then, under
 * mu_, it installs the new map, records the duration, and either chains straight into the pending
 * scan or marks itself idle and wakes waitIdle and the destructor. The counters, the current
 * folder and the largest files are shared with the walk's readers and read by state outside mu_.
 */
#include "disk/disk_scanner.h"

#include "disk/map_tree.h"

namespace disk {

DiskScanner::DiskScanner(os::Folders& folders, util::Clock& clock, int extraReaders)
    : folders_(folders),
      clock_(clock),
      extraReaders_(extraReaders),
      rules_{folders.separator(), folders.ignoresCase()} {}

DiskScanner::~DiskScanner() {
  {
    std::lock_guard lock(mu_);
    // Clearing pending_ first keeps the ending run from chaining into a new scan; then the
    // destructor cancels and waits until scanning_ drops.
    pending_.clear();
  }
  stop();
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return !scanning_; });
}

void DiskScanner::start(const std::string& path) {
  std::lock_guard lock(mu_);
  if (scanning_) {
    if (cancel_.load()) pending_ = path;
    return;
  }
  begin(path);
}

void DiskScanner::begin(const std::string& path) {
  scanning_ = true;
  rootPath_ = path;
  // Freed by the scan beside its walk, not here under the lock.
  auto old = std::make_shared<HeldTree>(std::move(root_));
  started_ = clock_.monotonic();
  // Resetting cancel_ lets a pending scan started from run begin uncancelled; the counters restart
  // at zero for the new scan.
  cancel_.store(false);
  counters_.files.store(0);
  counters_.bytes.store(0);
  counters_.denied.store(0);
  largest_.clear();
  util::startTask("space map", [this, path, old](const util::StopToken& token) {
    run(path, std::move(*old), token);
  });
}

void DiskScanner::run(const std::string& path, HeldTree previous, const util::StopToken& token) {
  HeldTree tree;
  {
    // The previous map is freed beside the walk: the walk does not wait for it, and its
    // memory is free early for the new map.
    DropBeside drop(std::move(previous));
    try {
      std::unique_ptr<os::OpenFolder> dir = folders_.openWalk(path);
      if (dir) {
        ReaderPool pool(extraReaders_);
        WalkContext ctx{rules_, counters_, current_, largest_, cancel_, token, pool};
        tree.reset(new MapNode(walkFolder(ctx, std::move(dir), rules_.rootName(path), path)));
        // Retries until mostReaders_ is at least the pool's peak; compare_exchange_weak reloads
        // most on each failure.
        int most = mostReaders_.load();
        while (pool.mostAtOnce() > most &&
               !mostReaders_.compare_exchange_weak(most, pool.mostAtOnce())) {
        }
      } else {
        counters_.denied.fetch_add(1);
      }
    } catch (...) {
      // Any exception drops the partial tree, so no map is held afterwards.
      tree.reset();
    }
  }
  std::string next;
  {
    std::lock_guard lock(mu_);
    // A stopped scan leaves no map.
    if (!cancel_.load() && !token.stopRequested()) root_ = std::move(tree);
    duration_ = std::chrono::duration<double>(clock_.monotonic() - started_).count();
    // The pending path is taken and cleared under the lock, and begin keeps scanning_ true, so no
    // start() can slip in between the two scans.
    next = std::move(pending_);
    pending_.clear();
    if (!next.empty() && !token.stopRequested()) {
      begin(next);
      return;
    }
    scanning_ = false;
  }
  idle_.notify_all();
}

void DiskScanner::stop() { cancel_.store(true); }

ScanState DiskScanner::state() const {
  ScanState s;
  {
    std::lock_guard lock(mu_);
    s.Scanning = scanning_;
    s.Root = rootPath_;
    s.HasMap = root_ != nullptr;
    s.Seconds = scanning_ ? std::chrono::duration<double>(clock_.monotonic() - started_).count()
                          : duration_;
  }
  s.Files = counters_.files.load();
  s.Bytes = counters_.bytes.load();
  s.Denied = counters_.denied.load();
  s.Current = current_.get();
  return s;
}

std::optional<MapNode> DiskScanner::subtree(const std::string& path) const {
  std::lock_guard lock(mu_);
  if (!root_) return std::nullopt;
  std::string at;
  const MapNode* node = findNode(*root_, path, rules_, at);
  if (node == nullptr) return std::nullopt;
  // Returns a value trimmed to two levels below the found node, so the caller holds no reference
  // into root_.
  return trimDepth(*node, at, 2, rules_);
}

std::vector<MapNode> DiskScanner::largestFiles() const {
  return largest_.top(kLargestShown, [this](const std::string& p) { return folders_.exists(p); });
}

void DiskScanner::removeFromMap(const std::vector<std::string>& paths) {
  std::lock_guard lock(mu_);
  if (!root_) return;
  for (const std::string& p : paths) removePath(*root_, root_->Path, p, rules_);
  largest_.remove(paths, rules_);
}

bool DiskScanner::waitIdle(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mu_);
  return idle_.wait_for(lock, deadline, [this] { return !scanning_; });
}

}  // namespace disk
