#pragma once
// The space map's records as the page reads them.
#include "disk/map_node.h"
#include "disk/scan_state.h"
#include "util/json.h"

namespace disk {

// "children" is left out when empty and "other" when false.
util::json toJson(const MapNode& node);
util::json toJson(const ScanState& s);

}  // namespace disk
