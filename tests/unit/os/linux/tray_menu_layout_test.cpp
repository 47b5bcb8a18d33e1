/*
 * Checks how the program's tray menu items become dbusmenu layout nodes. menuNodes takes the items
 * from trayMenuItems together with the set of ids that are switches, and produces one node per
 * item with a property list. The prop helper reads those lists, and a missing property is taken as
 * the protocol default. The tests cover the full ten-entry menu, items whose ids cannot be used,
 * check marks outside the switch set, underscore doubling in labels and the root node's single
 * property. Across all of them, node ids must be unique and never 0, because 0 is the root.
 */
#include "os/linux/dbus_menu_layout.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/tray_menu.h"
#include "os/linux/tray_service.h"

namespace {

using os::lnx::MenuNode;
using os::lnx::MenuValue;

// Searches the node's property list in order and returns the first value named name. It returns
// nullopt when the node does not send that property at all.
std::optional<MenuValue> prop(const MenuNode& n, const std::string& name) {
  for (const auto& p : n.properties)
    if (p.name == name) return p.value;
  return std::nullopt;
}

// One row of the expected menu. A non-empty type marks a special node such as a separator, which
// carries no label and whose other fields are not checked.
struct ExpectedNode {
  int command;       // 0: none
  const char* type;  // "" = a standard entry
  const char* label;
  bool enabled;
  int toggleState;  // -1: no check box
};

TEST(TrayMenuLayout, TenEntriesOfTheProgramsMenu) {
  app::TrayMenuState state;
  state.widgetOpen = true;       // checked
  state.autopilot = false;       // a switch that is off
  state.startWithSystem = true;  // checked ...
  state.onStick = true;          // ... and disabled
  // With this state, Desktop widget is checked, Autopilot is a switch showing 0, Start with Linux
  // is checked and disabled, and Boost is disabled.
  const auto nodes =
      os::lnx::menuNodes(app::trayMenuItems(state, "Linux"), os::lnx::checkableMenuIds());

  // Separators hand back no command (0) and are recognised only by their type property.
  const ExpectedNode expected[] = {
      {1, "", "Open Quorvane+", true, -1},   {6, "", "Open big window", true, -1},
      {7, "", "Desktop widget", true, 1},    {0, "separator", nullptr, true, -1},
      {2, "", "Boost", false, -1},  // no boost and no target
      {3, "", "Autopilot", true, 0},         {0, "separator", nullptr, true, -1},
      {4, "", "Start with Linux", false, 1}, {0, "separator", nullptr, true, -1},
      {5, "", "Quit Quorvane+", true, -1},
  };
  ASSERT_EQ(nodes.size(), std::size(expected));
  std::set<int32_t> ids;
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    const MenuNode& n = nodes[i];
    const ExpectedNode& e = expected[i];
    // insert returns false in second when the id is already in the set, so any repeated id fails
    // here.
    EXPECT_TRUE(ids.insert(n.id).second) << "node ids must be unique";
    EXPECT_NE(n.id, 0) << "0 is the root";
    EXPECT_EQ(n.command, e.command);
    // An entry that runs a command uses that command as its node id, so a click on node n leads
    // straight back to command n.
    if (e.command) {
      EXPECT_EQ(n.id, e.command);
    }
    // A non-empty type means a special node: it must carry that type and no label, and nothing
    // else about it is compared.
    if (*e.type) {
      EXPECT_EQ(prop(n, "type"), MenuValue(std::string(e.type)));
      EXPECT_FALSE(prop(n, "label"));
      continue;
    }
    EXPECT_FALSE(prop(n, "type"));
    EXPECT_EQ(prop(n, "label"), MenuValue(std::string(e.label)));
    // Only what differs from the protocol's defaults is sent.
    if (e.enabled) EXPECT_FALSE(prop(n, "enabled"));
    else EXPECT_EQ(prop(n, "enabled"), MenuValue(false));
    // Switches carry toggle-type "checkmark" with state 0 or 1, and every other entry carries
    // neither property.
    if (e.toggleState < 0) {
      EXPECT_FALSE(prop(n, "toggle-type"));
      EXPECT_FALSE(prop(n, "toggle-state"));
    } else {
      EXPECT_EQ(prop(n, "toggle-type"), MenuValue(std::string("checkmark")));
      EXPECT_EQ(prop(n, "toggle-state"), MenuValue(int32_t(e.toggleState)));
    }
  }
}

// Ids of 0, a repeated 4, a negative id and kFirstSpareNodeId each still get a node with a unique
// id, but their command is 0, so clicking them runs nothing. Of the two items with id 4, only the
// first keeps it.
TEST(TrayMenuLayout, EntriesWithoutAUsableIdAreShownButHandNothingBack) {
  std::vector<os::MenuItem> items = {{0, "No id"},
                                     {4, "First"},
                                     {4, "Same id again"},
                                     {-3, "Negative"},
                                     {os::lnx::kFirstSpareNodeId, "Would collide with a separator"},
                                     {}};
  // The last item is empty apart from being a separator, which also must not reuse an id.
  items.back().Separator = true;
  // An empty switch set, so only the items' own Checked flags could add check marks.
  const auto nodes = os::lnx::menuNodes(items, {});
  ASSERT_EQ(nodes.size(), items.size());
  std::set<int32_t> ids;
  for (const auto& n : nodes) EXPECT_TRUE(ids.insert(n.id).second) << n.id;
  EXPECT_EQ(nodes[0].command, 0);
  EXPECT_EQ(nodes[1].command, 4);
  EXPECT_EQ(nodes[1].id, 4);
  EXPECT_EQ(nodes[2].command, 0);
  EXPECT_EQ(nodes[3].command, 0);
  EXPECT_EQ(nodes[4].command, 0);
  EXPECT_EQ(nodes[5].command, 0);
  // The rejected duplicate is still shown under its own label; it only loses its command.
  EXPECT_EQ(prop(nodes[2], "label"), MenuValue(std::string("Same id again")));
}

// Item 9 is Checked but not in the switch set {3}, and it still shows state 1. Item 3 is in the
// set but unchecked, and it shows state 0.
TEST(TrayMenuLayout, CheckedEntryOutsideTheSwitchesStillShowsItsMark) {
  const auto nodes = os::lnx::menuNodes({{9, "Odd one", true}, {3, "Switch"}}, {3});
  EXPECT_EQ(prop(nodes[0], "toggle-state"), MenuValue(int32_t(1)));
  EXPECT_EQ(prop(nodes[1], "toggle-state"), MenuValue(int32_t(0)));
}

// Each underscore is doubled so that it is shown as a literal character rather than read as an
// access-key marker. For example, "my_game" becomes "my__game", and text without underscores is
// left unchanged.
TEST(TrayMenuLayout, UnderscoresInLabelsStayVisible) {
  const struct {
    const char* text;
    const char* label;
  } cases[] = {
      {"Boost my_game", "Boost my__game"},
      {"__init__", "____init____"},
      {"Boost Foo", "Boost Foo"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(os::lnx::menuLabel(c.text), c.label) << c.text;
}

// The root node sends exactly one property, telling the panel to show its children as a menu.
TEST(TrayMenuLayout, RootShowsItsChildrenAsAMenu) {
  const auto root = os::lnx::menuRootProperties();
  ASSERT_EQ(root.size(), 1u);
  EXPECT_EQ(root[0].name, "children-display");
  EXPECT_EQ(root[0].value, MenuValue(std::string("submenu")));
}

}  // namespace
