// How each entry of the icon's menu is handed to AppendMenuW.
#include "os/windows/parse/menu_entry.h"

#include <gtest/gtest.h>

namespace {

using os::MenuItem;
using os::win::menuItemFlags;
using os::win::menuItemText;

TEST(MenuItemFlags, OneRowPerKindOfEntry) {
  struct Case {
    const char* name;
    MenuItem item;
    unsigned flags;
  };
  const Case cases[] = {
      {"plain", {1, "Open Quorvane+", false, false, false}, 0x0},
      {"checked", {3, "Autopilot", true, false, false}, 0x8},
      {"greyed", {2, "Boost", false, false, true}, 0x3},
      {"checked and greyed", {4, "Start with Windows", true, false, true}, 0xB},
      {"separator", {0, "", false, true, false}, 0x800},
      // A separator carries nothing else, whatever its other fields say.
      {"separator with stray marks", {0, "x", true, true, true}, 0x800},
  };
  for (const Case& c : cases) EXPECT_EQ(menuItemFlags(c.item), c.flags) << c.name;
}

TEST(MenuItemText, AmpersandsAreShownNotUsedAsAccelerators) {
  EXPECT_EQ(menuItemText("Boost Blender"), "Boost Blender");
  EXPECT_EQ(menuItemText("Boost AT&T Connect"), "Boost AT&&T Connect");
  EXPECT_EQ(menuItemText("&&&"), "&&&&&&");
  EXPECT_EQ(menuItemText(""), "");
}

}  // namespace
