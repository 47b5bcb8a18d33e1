#include "disk/folder_walk.h"

#include <algorithm>
#include <condition_variable>
#include <vector>

#include "disk/tree_drop.h"
#include "util/strings.h"

namespace disk {

namespace {

// Folders each reader keeps open at once; deeper ones are reopened on the way back.
constexpr size_t kOpenPerReader = 16;
constexpr size_t kCurrentTail = 4096;

// The readers started for one folder, waited for before it sums up.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  int outstanding = 0;

  void add() {
    std::lock_guard lock(mu);
    ++outstanding;
  }
  void done() {
    std::lock_guard lock(mu);
    if (--outstanding == 0) cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return outstanding == 0; });
  }
};

enum class Kid : uint8_t { shown, leftOut };

struct Frame {
  std::unique_ptr<os::OpenFolder> dir;
  MapNode* node = nullptr;
  size_t pathLength = 0;
  bool suspended = false;
  std::string subNames;
  std::vector<os::FolderEntries::Sub> subs;
  std::vector<MapNode> kids;  // one place per subfolder, filled by whoever walks it
  std::vector<Kid> kidState;
  size_t next = 0;
  std::unique_ptr<Latch> readers;
  std::vector<MapNode> fileNodes;  // the folder's largest files
  int64_t lumpSize = 0;            // files that can never be among its largest entries
  int64_t lumpFiles = 0;
  int64_t lumpCount = 0;
};

bool isSystemVolumeInformation(std::string_view name) {
  return util::iequals(name, "System Volume Information");
}

class Reader {
 public:
  // One reader runs on a thread at a time, so the listing buffer is the thread's own and
  // is reused by every folder the thread lists.
  explicit Reader(WalkContext& ctx) : ctx_(ctx), entries_(threadEntries()) {}

  void walk(std::unique_ptr<os::OpenFolder> dir, MapNode* node, std::string path) {
    path_ = std::move(path);
    stack_.clear();
    lowestOpen_ = 0;
    push(std::move(dir), node);
    while (!stack_.empty()) {
      if (ctx_.pool.hasFree()) shareShallowest();
      Frame& f = stack_.back();
      if (f.next < f.subs.size()) {
        nextSub(f);
        continue;
      }
      if (f.readers) f.readers->wait();
      sumUp(f);
      pop();
    }
  }

 private:
  void push(std::unique_ptr<os::OpenFolder> dir, MapNode* node) {
    if (stack_.size() - lowestOpen_ >= kOpenPerReader) {
      stack_[lowestOpen_].dir->suspend();
      stack_[lowestOpen_].suspended = true;
      ++lowestOpen_;
    }
    stack_.emplace_back();
    Frame& f = stack_.back();
    f.dir = std::move(dir);
    f.node = node;
    f.pathLength = path_.size();
    node->IsDir = true;
    enter(f);
  }

  void pop() {
    Frame done = std::move(stack_.back());
    stack_.pop_back();
    if (stack_.empty()) return;
    Frame& parent = stack_.back();
    path_.resize(parent.pathLength);
    if (parent.suspended) {
      parent.suspended = false;
      lowestOpen_ = stack_.size() - 1;
      // Moved away meanwhile: its remaining subfolders are no longer reachable from here.
      if (!parent.dir->resume(*done.dir)) {
        for (size_t i = parent.next; i < parent.subs.size(); ++i) parent.kidState[i] = Kid::leftOut;
        parent.next = parent.subs.size();
      }
    }
  }

  // Lists the folder: counts its files, keeps its largest ones and notes its subfolders.
  void enter(Frame& f) {
    if (ctx_.stopped()) return;
    ctx_.current.set(path_);
    if (!f.dir->list(entries_)) {
      ctx_.counters.denied.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    MapNode& node = *f.node;
    auto& files = entries_.files;
    int64_t bytes = 0;
    for (const auto& file : files) {
      bytes += file.size;
      if (file.size >= kLargestMinimum)
        ctx_.largest.offer(entries_.nameOf(file), ctx_.rules.join(path_, entries_.nameOf(file)),
                           file.size);
    }
    node.Size += bytes;
    node.Files += int64_t(files.size());
    ctx_.counters.files.fetch_add(int64_t(files.size()), std::memory_order_relaxed);
    ctx_.counters.bytes.fetch_add(bytes, std::memory_order_relaxed);

    // Only a folder's kMaxEntries largest files can be among its kMaxEntries largest
    // entries: the others go to the lump now, without a node.
    auto bigger = [](const os::FolderEntries::File& a, const os::FolderEntries::File& b) {
      return a.size > b.size;
    };
    if (files.size() > kMaxEntries) {
      std::nth_element(files.begin(), files.begin() + kMaxEntries, files.end(), bigger);
      for (size_t i = kMaxEntries; i < files.size(); ++i) f.lumpSize += files[i].size;
      f.lumpCount = f.lumpFiles = int64_t(files.size() - kMaxEntries);
      files.resize(kMaxEntries);
    }
    f.fileNodes.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      MapNode& n = f.fileNodes[i];
      n.Name.assign(entries_.nameOf(files[i]));
      n.Size = files[i].size;
      n.Files = 1;
    }

    f.subs.reserve(entries_.folders.size());
    for (const auto& sub : entries_.folders) {
      const std::string_view name = entries_.nameOf(sub);
      if (isSystemVolumeInformation(name)) continue;
      f.subs.push_back({uint32_t(f.subNames.size()), sub.nameLength});
      f.subNames.append(name);
    }
    f.kids.resize(f.subs.size());
    f.kidState.assign(f.subs.size(), Kid::shown);
  }

  // Opens the next subfolder of f into child; false when it is not to be walked.
  bool openNext(Frame& f, std::unique_ptr<os::OpenFolder>& child, size_t& i) {
    i = f.next++;
    MapNode& kid = f.kids[i];
    kid.Name.assign(subName(f, i));
    kid.IsDir = true;
    // After a stop, folders not yet entered stay empty.
    if (ctx_.stopped()) return false;
    switch (f.dir->openChild(subName(f, i), child)) {
      case os::ChildOpen::leftOut:
        f.kidState[i] = Kid::leftOut;
        return false;
      case os::ChildOpen::denied:
        ctx_.counters.denied.fetch_add(1, std::memory_order_relaxed);
        return false;
      case os::ChildOpen::opened:
        return true;
    }
    return false;
  }

  static std::string_view subName(const Frame& f, size_t i) {
    return {f.subNames.data() + f.subs[i].name, f.subs[i].nameLength};
  }

  void nextSub(Frame& f) {
    std::unique_ptr<os::OpenFolder> child;
    size_t i = 0;
    if (!openNext(f, child, i)) return;
    ctx_.rules.append(path_, subName(f, i));
    push(std::move(child), &f.kids[i]);
  }

  // While readers are free, hands them the subfolders nearest the top of this reader's
  // open folders: those hold the most work each, so few hand-overs keep every reader busy.
  // The folder being walked keeps its last subfolder: handing that over too would only
  // leave this reader waiting for it.
  void shareShallowest() {
    for (size_t at = lowestOpen_; at < stack_.size(); ++at) {
      Frame& f = stack_[at];
      const size_t keep = at + 1 == stack_.size() ? 1 : 0;
      while (f.next + keep < f.subs.size()) {
        if (!ctx_.pool.tryReserve()) return;
        std::unique_ptr<os::OpenFolder> child;
        size_t i = 0;
        if (!openNext(f, child, i)) {
          ctx_.pool.unreserve();
          continue;
        }
        std::string path(path_, 0, f.pathLength);
        ctx_.rules.append(path, subName(f, i));
        handOver(f, std::move(child), &f.kids[i], std::move(path));
      }
    }
  }

  void handOver(Frame& f, std::unique_ptr<os::OpenFolder> child, MapNode* kid, std::string path) {
    if (!f.readers) f.readers = std::make_unique<Latch>();
    Latch* latch = f.readers.get();
    latch->add();
    // Held by a shared pointer: the job must be copyable to sit in a std::function.
    auto dir = std::make_shared<std::unique_ptr<os::OpenFolder>>(std::move(child));
    WalkContext* ctx = &ctx_;
    ctx_.pool.run([ctx, dir, kid, latch, path = std::move(path)] {
      try {
        Reader(*ctx).walk(std::move(*dir), kid, path);
      } catch (...) {
        // Out of memory at worst: the folder keeps what was summed so far.
      }
      latch->done();
    });
  }

  // The folder's entries, largest first, the ones past kMaxEntries in one lump.
  void sumUp(Frame& f) {
    MapNode& node = *f.node;
    std::vector<MapNode> entries;
    entries.reserve(f.kids.size() + f.fileNodes.size());
    for (size_t i = 0; i < f.kids.size(); ++i) {
      if (f.kidState[i] == Kid::leftOut) continue;
      node.Size += f.kids[i].Size;
      node.Files += f.kids[i].Files;
      entries.push_back(std::move(f.kids[i]));
    }
    for (MapNode& n : f.fileNodes) entries.push_back(std::move(n));
    std::sort(entries.begin(), entries.end(),
              [](const MapNode& a, const MapNode& b) { return a.Size > b.Size; });
    if (int64_t(entries.size()) + f.lumpCount > int64_t(kMaxEntries)) {
      MapNode lump;
      lump.Name = kLumpName;
      lump.Other = true;
      lump.Size = f.lumpSize;
      lump.Files = f.lumpFiles;
      for (size_t i = kMaxEntries; i < entries.size(); ++i) {
        lump.Size += entries[i].Size;
        lump.Files += entries[i].Files;
        dropChildren(entries[i]);
      }
      if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
      entries.push_back(std::move(lump));
    }
    entries.shrink_to_fit();
    node.Children = std::move(entries);
  }

  WalkContext& ctx_;
  std::string path_;
  std::vector<Frame> stack_;
  size_t lowestOpen_ = 0;
  os::FolderEntries& entries_;

  static os::FolderEntries& threadEntries() {
    thread_local os::FolderEntries entries;
    return entries;
  }
};

}  // namespace

void CurrentFolder::set(std::string_view path) {
  if (path.size() > kCurrentTail) path = path.substr(path.size() - kCurrentTail);
  std::lock_guard lock(mu_);
  path_.assign(path);
}

std::string CurrentFolder::get() const {
  std::lock_guard lock(mu_);
  return path_;
}

MapNode walkFolder(WalkContext& ctx, std::unique_ptr<os::OpenFolder> dir, std::string name,
                   std::string path) {
  MapNode root;
  Reader(ctx).walk(std::move(dir), &root, path);
  root.Name = std::move(name);
  root.Path = std::move(path);
  return root;
}

}  // namespace disk
