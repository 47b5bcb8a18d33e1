#pragma once
// Frees a node's subtree without recursion: a chain of folders thousands deep would
// otherwise be freed one stack frame per level.
#include <memory>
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

}  // namespace disk
