#pragma once
// Frees a node's subtree without recursion: a chain of folders thousands deep would
// otherwise be freed one stack frame per level.
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "disk/map_node.h"

namespace disk {

inline void dropChildren(MapNode& node) {
  std::vector<MapNode> pending = std::move(node.Children);
  node.Children.clear();
  while (!pending.empty()) {
    MapNode n = std::move(pending.back());
    pending.pop_back();
    for (MapNode& c : n.Children) pending.push_back(std::move(c));
    // n goes out of scope with only moved-from, childless entries.
  }
}

struct TreeDeleter {
  void operator()(MapNode* n) const {
    if (n == nullptr) return;
    dropChildren(*n);
    delete n;
  }
};
using HeldTree = std::unique_ptr<MapNode, TreeDeleter>;

// Frees a tree on a thread of its own while the caller goes on; waits for it when it goes.
// Without a thread to be had, the tree is freed at once.
class DropBeside {
 public:
  explicit DropBeside(HeldTree tree) {
    if (!tree) return;
    try {
      thread_ = std::thread([t = std::move(tree)]() mutable { t.reset(); });
    } catch (...) {
      // The tree went with the thread that could not start.
    }
  }
  ~DropBeside() {
    if (thread_.joinable()) thread_.join();
  }
  DropBeside(const DropBeside&) = delete;
  DropBeside& operator=(const DropBeside&) = delete;

 private:
  std::thread thread_;
};

}  // namespace disk
