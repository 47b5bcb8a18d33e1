/*
 * Walks the held size tree, whose nodes below the root keep only names, rebuilding each full path
 * in one string as it goes down. findNode and removePath descend iteratively, following only the
 * child that equals or contains the target. trimDepth makes a copy with paths filled in.
 * removePath frees the removed subtree through dropChildren and subtracts its size along the way.
 */
#include "disk/map_tree.h"

#include "disk/tree_drop.h"

#include <cstddef>
#include <vector>

namespace disk {

const MapNode* findNode(const MapNode& root, std::string_view wanted, const PathRules& rules,
                        std::string& foundPath) {
  foundPath = root.Path;
  if (wanted.empty() || rules.same(wanted, root.Path)) return &root;
  const MapNode* node = &root;
  // Down one level at a time: no recursion, however deep the tree.
  for (;;) {
    const MapNode* next = nullptr;
    for (const MapNode& child : node->Children) {
      // Files and lumps are passed over: the result must be a folder, and a lump has no path of
      // its own.
      if (!child.IsDir || child.Other) continue;
      const size_t before = foundPath.size();
      rules.append(foundPath, child.Name);
      if (rules.same(wanted, foundPath)) return &child;
      if (rules.under(wanted, foundPath)) {
        next = &child;
        break;
      }
      // Undoes the append, so the next sibling's name goes onto the parent's path.
      foundPath.resize(before);
    }
    if (next == nullptr) return nullptr;
    node = next;
  }
}

MapNode trimDepth(const MapNode& node, const std::string& path, int depth, const PathRules& rules) {
  MapNode copy;
  copy.Name = node.Name;
  copy.Path = path;
  copy.Size = node.Size;
  copy.IsDir = node.IsDir;
  copy.Files = node.Files;
  copy.Other = node.Other;
  if (depth > 0) {
    copy.Children.reserve(node.Children.size());
    for (const MapNode& child : node.Children)
      copy.Children.push_back(
          trimDepth(child, child.Other ? path : rules.join(path, child.Name), depth - 1, rules));
  }
  return copy;
}

int64_t removePath(MapNode& folder, const std::string& folderPath, std::string_view removed,
                   const PathRules& rules) {
  // The chain of folders walked down, so that each loses the size once it is known.
  std::vector<MapNode*> chain{&folder};
  std::string path = folderPath;
  for (;;) {
    MapNode& at = *chain.back();
    bool descended = false;
    for (size_t i = 0; i < at.Children.size(); ++i) {
      MapNode& child = at.Children[i];
      if (child.Other) continue;
      const size_t before = path.size();
      rules.append(path, child.Name);
      if (rules.same(removed, path)) {
        const int64_t size = child.Size;
        dropChildren(child);
        at.Children.erase(at.Children.begin() + std::ptrdiff_t(i));
        // Every folder on the chain, folder itself included, counted the item in its Size;
        // removing 5 from folder 100 with sub 30 leaves 95 and 25.
        for (MapNode* n : chain) n->Size -= size;
        return size;
      }
      if (child.IsDir && rules.under(removed, path)) {
        chain.push_back(&child);
        descended = true;
        break;
      }
      path.resize(before);
    }
    if (!descended) return 0;
  }
}

}  // namespace disk
