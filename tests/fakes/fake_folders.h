/*
 * Holds files and folders in one map keyed by full path, each folder keeping its children's names,
 * and adding a path creates every missing folder above it. Open folders read that map under one
 * mutex. A listing waits on a condition variable while its node is held, so a test can freeze a
 * walk at a chosen folder and see that through waitingAt. Opening, suspending and resuming keep a
 * live count of open folders and its peak.
 */
#pragma once
// An in-memory folder tree for the space map's tests: files with sizes, folders that
// cannot be listed, folders on another volume, folders whose listing waits until the test
// lets it go, and a count of the folders open at once.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/folders.h"

namespace fakes {

class FakeFolders final : public os::Folders {
 public:
  // ignoreCase is only reported through ignoresCase; every lookup here still compares paths
  // exactly.
  explicit FakeFolders(char sep = '/', bool ignoreCase = false) : sep_(sep), ignoreCase_(ignoreCase) {}

  // Adds a file (and the folders above it) below a root such as "/" or "C:\".
  void addFile(const std::string& path, int64_t size) {
    std::lock_guard lock(mu_);
    // A path that was already added as a folder becomes a file here but keeps its list of
    // children.
    Node& n = nodes_[path];
    n.dir = false;
    n.size = size;
    link(path);
  }
  void addFolder(const std::string& path) {
    std::lock_guard lock(mu_);
    nodes_[path].dir = true;
    link(path);
  }
  // withNode creates a node for a path that is absent, so deny, hold or mountElsewhere on an
  // unknown path adds a folder node that no parent names.
  void deny(const std::string& path) { withNode(path, [](Node& n) { n.denied = true; }); }
  void mountElsewhere(const std::string& path) {
    withNode(path, [](Node& n) { n.otherVolume = true; });
  }
  // The listing of path waits until release (or releaseAll).
  void hold(const std::string& path) { withNode(path, [](Node& n) { n.held = true; }); }
  void release(const std::string& path) {
    withNode(path, [](Node& n) { n.held = false; });
    // The flag is cleared under the lock before the notify, so each waiting listing rechecks its
    // node and sees the change.
    cv_.notify_all();
  }
  // Whether a listing waits at path now.
  bool waitingAt(const std::string& path) {
    std::lock_guard lock(mu_);
    return waiting_.count(path) > 0;
  }
  void removeEntry(const std::string& path) {
    std::lock_guard lock(mu_);
    // Only the node goes; its parent still names it, and list skips any name that has no node.
    nodes_.erase(path);
  }

  int openNow() const { return openNow_.load(); }
  int mostOpen() const { return mostOpen_.load(); }
  int listings() const { return listings_.load(); }

  std::unique_ptr<os::OpenFolder> openWalk(const std::string& path) override {
    std::lock_guard lock(mu_);
    auto it = nodes_.find(path);
    // A missing path or a file gives null rather than an open folder.
    if (it == nodes_.end() || !it->second.dir) return nullptr;
    return std::make_unique<Folder>(*this, path);
  }
  bool exists(const std::string& path) override {
    std::lock_guard lock(mu_);
    return nodes_.count(path) > 0;
  }
  char separator() const override { return sep_; }
  bool ignoresCase() const override { return ignoreCase_; }

 private:
  struct Node {
    bool dir = true;
    int64_t size = 0;
    bool denied = false;
    bool otherVolume = false;
    bool held = false;
    std::vector<std::string> kids;  // names, in the order added
  };

  // With '/', "/a/b" gives "/a", "/a" gives "/", and "/" gives empty; with '\\', "C:\\x" gives
  // "C:\\" and "C:\\" gives empty. A path that ends in a separator also gives empty.
  std::string parentOf(const std::string& path) const {
    size_t cut = path.rfind(sep_);
    if (cut == std::string::npos) return {};
    // A root keeps its separator ("/", "C:\").
    if (cut == 0 || (cut > 0 && path[cut - 1] == ':') || cut + 1 == path.size())
      return path.substr(0, cut + 1) == path ? std::string() : path.substr(0, cut + 1);
    return path.substr(0, cut);
  }

  void link(const std::string& path) {  // mu_ held
    std::string child = path;
    for (;;) {
      std::string parent = parentOf(child);
      // An empty parent means child is a root, so the climb ends there.
      if (parent.empty() || parent == child) return;
      Node& p = nodes_[parent];
      p.dir = true;
      std::string name = child.substr(child.rfind(sep_) + 1);
      // Stops once the parent already names the child, since an earlier add linked everything
      // above it; each name is therefore listed once, in the order first added.
      if (std::find(p.kids.begin(), p.kids.end(), name) != p.kids.end()) return;
      p.kids.push_back(name);
      child = parent;
    }
  }

  template <class F>
  void withNode(const std::string& path, F f) {
    std::lock_guard lock(mu_);
    f(nodes_[path]);
  }

  std::string join(const std::string& folder, std::string_view name) const {
    std::string p = folder;
    if (p.empty() || p.back() != sep_) p.push_back(sep_);
    p.append(name);
    return p;
  }

  // Raises the live count, then lifts the peak with a compare-exchange loop that reloads most on
  // failure, so concurrent opens never lower the recorded peak.
  void opened() {
    int now = ++openNow_;
    int most = mostOpen_.load();
    while (now > most && !mostOpen_.compare_exchange_weak(most, now)) {
    }
  }

  class Folder final : public os::OpenFolder {
   public:
    // A folder counts as open from the moment it is made.
    Folder(FakeFolders& fs, std::string path) : fs_(fs), path_(std::move(path)) { fs_.opened(); }
    ~Folder() override {
      if (open_) --fs_.openNow_;
    }
    bool list(os::FolderEntries& out) override {
      out.clear();
      ++fs_.listings_;
      std::unique_lock lock(fs_.mu_);
      fs_.waiting_.insert(path_);
      // listings is counted before the wait. The wait ends when the node is no longer held or has
      // been removed.
      fs_.cv_.wait(lock, [&] {
        auto it = fs_.nodes_.find(path_);
        return it == fs_.nodes_.end() || !it->second.held;
      });
      fs_.waiting_.erase(path_);
      auto it = fs_.nodes_.find(path_);
      // A listing fails after its wait when the folder was removed, is denied or was suspended
      // meanwhile.
      if (it == fs_.nodes_.end() || it->second.denied || !open_) return false;
      for (const std::string& name : it->second.kids) {
        auto k = fs_.nodes_.find(fs_.join(path_, name));
        if (k == fs_.nodes_.end()) continue;
        if (k->second.dir)
          out.addFolder(name);
        else
          out.addFile(name, k->second.size);
      }
      return true;
    }
    os::ChildOpen openChild(std::string_view name, std::unique_ptr<os::OpenFolder>& child) override {
      if (!open_) return os::ChildOpen::leftOut;
      std::string p = fs_.join(path_, name);
      std::lock_guard lock(fs_.mu_);
      auto it = fs_.nodes_.find(p);
      if (it == fs_.nodes_.end() || !it->second.dir) return os::ChildOpen::leftOut;
      // A folder on another volume is left out, just as a missing child or a file is.
      if (it->second.otherVolume) return os::ChildOpen::leftOut;
      child = std::make_unique<Folder>(fs_, p);
      return os::ChildOpen::opened;
    }
    // Takes the folder out of the open count without destroying it; the destructor then skips its
    // decrement, and resume counts it again.
    void suspend() override {
      if (open_) --fs_.openNow_;
      open_ = false;
    }
    bool resume(os::OpenFolder& child) override {
      if (!open_) fs_.opened();
      open_ = true;
      return true;
    }

   private:
    FakeFolders& fs_;
    std::string path_;
    bool open_ = true;
  };

  const char sep_;
  const bool ignoreCase_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Node> nodes_;
  std::set<std::string> waiting_;
  std::atomic<int> openNow_{0};
  std::atomic<int> mostOpen_{0};
  std::atomic<int> listings_{0};
};

}  // namespace fakes
