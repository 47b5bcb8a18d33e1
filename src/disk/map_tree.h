#pragma once
// The rules of the held size tree: finding a folder by its path, copying two levels of it
// for the page, and taking removed items out so that every ancestor loses their size.
// The held tree keeps paths only at its root; these functions build them on the way down.
#include <string>
#include <string_view>

#include "disk/map_node.h"
#include "disk/path_rules.h"

namespace disk {

// The folder (never a lump) whose path is wanted; the root for an empty path. With the
// path it found it at in foundPath.
const MapNode* findNode(const MapNode& root, std::string_view wanted, const PathRules& rules,
                        std::string& foundPath);

// A copy of node at path with depth levels of children below it, every copy carrying
// its full path (a lump carries its folder's).
MapNode trimDepth(const MapNode& node, const std::string& path, int depth, const PathRules& rules);

// Takes the item at removed out of the tree below folder (whose path is folderPath) and
// subtracts its size from every folder on the way; the size taken, 0 when not found.
// File counts stay as scanned.
int64_t removePath(MapNode& folder, const std::string& folderPath, std::string_view removed,
                   const PathRules& rules);

}  // namespace disk
