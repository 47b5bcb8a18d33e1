/*
 * Builds the flat list of com.canonical.dbusmenu nodes for the tray icon's entries. menuNodes
 * turns each item into a node with a bus id, a command to hand back and only its non-default
 * properties, using menuLabel for the label text. findNode later maps a clicked node id back to
 * its node.
 */
#include "os/linux/dbus_menu_layout.h"

namespace os::lnx {

std::vector<MenuProperty> menuRootProperties() {
  return {{"children-display", std::string("submenu")}};
}

std::string menuLabel(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each underscore is written twice, so "a_b" becomes "a__b" and shows literally.
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

std::vector<MenuNode> menuNodes(const std::vector<MenuItem>& items,
                                const std::set<int>& checkable) {
  std::vector<MenuNode> nodes;
  std::set<int> used;
  int32_t spare = kFirstSpareNodeId;
  for (const MenuItem& item : items) {
    MenuNode node;
    if (item.Separator) {
      node.id = spare++;
      node.properties.push_back({"type", std::string("separator")});
      nodes.push_back(std::move(node));
      continue;
    }
    // An entry without a usable ID of its own is shown but hands nothing back.
    const bool ownId = item.ID > 0 && item.ID < kFirstSpareNodeId && used.insert(item.ID).second;
    node.id = ownId ? item.ID : spare++;
    node.command = ownId ? item.ID : 0;
    node.properties.push_back({"label", menuLabel(item.Text)});
    if (item.Disabled) node.properties.push_back({"enabled", false});
    // An unchecked entry listed in checkable still gets a checkmark, with toggle-state 0.
    if (item.Checked || checkable.count(item.ID)) {
      node.properties.push_back({"toggle-type", std::string("checkmark")});
      node.properties.push_back({"toggle-state", int32_t(item.Checked ? 1 : 0)});
    }
    nodes.push_back(std::move(node));
  }
  return nodes;
}

const MenuNode* findNode(const std::vector<MenuNode>& nodes, int32_t id) {
  for (const MenuNode& n : nodes)
    if (n.id == id) return &n;
  return nullptr;
}

}  // namespace os::lnx
