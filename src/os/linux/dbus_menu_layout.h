#pragma once
// The icon's menu as com.canonical.dbusmenu describes it: one node per entry with only
// the properties that differ from the protocol's defaults.
#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "os/tray.h"

namespace os::lnx {

using MenuValue = std::variant<std::string, bool, int32_t>;

struct MenuProperty {
  std::string name;
  MenuValue value;
  bool operator==(const MenuProperty&) const = default;
};

struct MenuNode {
  int32_t id = 0;   // the node's id on the bus; 0 is the root
  int command = 0;  // the entry's own ID handed back when chosen; 0: none
  std::vector<MenuProperty> properties;
  bool operator==(const MenuNode&) const = default;
};

// Separators and entries without an ID of their own get node ids from here on, far
// above the program's entry IDs, so that they never meet one.
inline constexpr int32_t kFirstSpareNodeId = 10000;

// The properties of the root node, whose children are the entries.
std::vector<MenuProperty> menuRootProperties();

// The entries top to bottom. checkable: IDs of on/off entries; they show a check box
// even while off, so that the entry reads as a switch.
std::vector<MenuNode> menuNodes(const std::vector<MenuItem>& items, const std::set<int>& checkable);

// Text for a dbusmenu label: an underscore there marks the access key, so a literal
// one is doubled.
std::string menuLabel(const std::string& text);

// The node with this id, or null.
const MenuNode* findNode(const std::vector<MenuNode>& nodes, int32_t id);

}  // namespace os::lnx
