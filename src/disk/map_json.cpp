/*
 * Converts a size-tree node and a scan's progress into JSON objects with lower-case keys,
 * descending into a node's children.
 */
#include "disk/map_json.h"

namespace disk {

util::json toJson(const MapNode& node) {
  util::json j{{"name", node.Name},   {"path", node.Path},   {"size", node.Size},
               {"isDir", node.IsDir}, {"files", node.Files}};
  if (!node.Children.empty()) {
    util::json kids = util::json::array();
    // One recursive call per level below node, so the JSON is as deep as the tree handed in.
    for (const MapNode& c : node.Children) kids.push_back(toJson(c));
    j["children"] = std::move(kids);
  }
  if (node.Other) j["other"] = true;
  return j;
}

util::json toJson(const ScanState& s) {
  return {{"scanning", s.Scanning}, {"root", s.Root},       {"files", s.Files},
          {"bytes", s.Bytes},       {"current", s.Current}, {"seconds", s.Seconds},
          {"denied", s.Denied},     {"hasMap", s.HasMap}};
}

}  // namespace disk
