// The icon's menu as Windows holds it, read back entry by entry.
#include "os/windows/popup_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/windows/text.h"

namespace {

// One menu entry as read back; state keeps only the checked, grayed and disabled bits, so it
// compares directly with the marks built from a MenuItem.
struct Entry {
  UINT id;
  std::string text;
  UINT state;  // GetMenuState by position, less the item's kind
  bool separator;
};

std::vector<Entry> readBack(HMENU menu) {
  std::vector<Entry> out;
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    // Type, state and id come from GetMenuItemInfoW by position (the TRUE argument); the text
    // needs a separate call.
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    EXPECT_TRUE(GetMenuItemInfoW(menu, UINT(i), TRUE, &info)) << "entry " << i;
    wchar_t text[128] = {};
    // Holds up to 127 characters plus the null, far more than any entry here needs.
    GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
    Entry e;
    e.id = info.wID;
    e.text = os::win::narrow(text);
    e.separator = (info.fType & MFT_SEPARATOR) != 0;
    e.state = GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    out.push_back(e);
  }
  return out;
}

// Separators are compared only as separators; id, text and marks are checked for the seven other
// entries.
TEST(PopupMenu, TheTenEntriesWithTheirMarks) {
  const std::vector<os::MenuItem> items = {
      {1, "Open Quorvane+", false, false, false},
      {6, "Open big window", false, false, false},
      {7, "Desktop widget", true, false, false},
      {0, "", false, true, false},
      {2, "Boost", false, false, true},
      {3, "Autopilot", true, false, false},
      {0, "", false, true, false},
      {4, "Start with Windows", true, false, true},
      {0, "", false, true, false},
      {5, "Quit Quorvane+", false, false, false},
  };
  HMENU menu = os::win::buildPopupMenu(items);
  ASSERT_TRUE(menu);
  const auto got = readBack(menu);
  DestroyMenu(menu);
  ASSERT_EQ(got.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const os::MenuItem& want = items[i];
    EXPECT_EQ(got[i].separator, want.Separator) << "entry " << i;
    if (want.Separator) continue;
    EXPECT_EQ(got[i].id, UINT(want.ID)) << "entry " << i;
    EXPECT_EQ(got[i].text, want.Text) << "entry " << i;
    // A disabled entry must carry both MF_GRAYED and MF_DISABLED, and an entry that is checked and
    // disabled carries all three bits.
    const UINT marks = (want.Checked ? MF_CHECKED : 0u) | (want.Disabled ? MF_GRAYED | MF_DISABLED : 0u);
    EXPECT_EQ(got[i].state, marks) << "entry " << i << " " << want.Text;
  }
}

TEST(PopupMenu, TextShownAsWritten) {
  // The text mixes an ampersand with non-ASCII UTF-8 bytes, so both the escaping and the round
  // trip through UTF-16 are checked.
  HMENU menu = os::win::buildPopupMenu({{2, "Boost AT&T \xE2\x80\x93 Caf\xC3\xA9", false, false, false}});
  ASSERT_TRUE(menu);
  const auto got = readBack(menu);
  DestroyMenu(menu);
  ASSERT_EQ(got.size(), 1u);
  // Windows keeps the doubled "&", which it draws as one.
  EXPECT_EQ(got[0].text, "Boost AT&&T \xE2\x80\x93 Caf\xC3\xA9");
}

}  // namespace
