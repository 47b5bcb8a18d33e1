#pragma once
// One node of the space map's size tree.
#include <cstdint>
#include <string>
#include <vector>

namespace disk {

struct MapNode {
  std::string Name;
  // The full path. The held tree leaves it empty below its root (a path is its parent's
  // path and its name); copies handed out carry it.
  std::string Path;
  int64_t Size = 0;   // bytes; a folder's or lump's is the sum over everything under it
  bool IsDir = false;
  int64_t Files = 0;  // 1 for a file; files at any depth for a folder or lump
  std::vector<MapNode> Children;  // largest first, at most kMaxEntries + the lump
  bool Other = false;             // the lump of a folder's smaller entries
};

inline constexpr size_t kMaxEntries = 40;
inline constexpr const char* kLumpName = "Smaller items";

}  // namespace disk
