// The icon resources of the built program, and the pictures the tray picks from them
// for the taskbar's colour.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/windows/control_window.h"
#include "os/windows/reg.h"
#include "os/windows/text.h"
#include "os/windows/tray_icon.h"
#include "support.h"

namespace {

class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(os::win::u16(wintest::programPath()).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module_) << wintest::programPath() << " is missing or unreadable";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// The sizes listed in an icon group of the module.
std::set<int> groupSizes(HMODULE m, int id) {
  std::set<int> sizes;
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (!r) return sizes;
  const auto* p = static_cast<const BYTE*>(LockResource(LoadResource(m, r)));
  const DWORD n = SizeofResource(m, r);
  if (!p || n < 6) return sizes;
  const int count = p[4] | p[5] << 8;
  for (int i = 0; i < count && 6 + 14 * (i + 1) <= int(n); ++i) {
    const BYTE w = p[6 + 14 * i];
    sizes.insert(w == 0 ? 256 : w);
  }
  return sizes;
}

// The icon's pixel as red, green, blue, alpha; none when it can't be read.
std::optional<std::array<int, 4>> pixel(HICON icon, int x, int y) {
  ICONINFO ii{};
  if (!icon || !GetIconInfo(icon, &ii)) return std::nullopt;
  std::optional<std::array<int, 4>> out;
  BITMAP bm{};
  if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm)) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<BYTE> px(size_t(bm.bmWidth) * bm.bmHeight * 4);
    HDC dc = CreateCompatibleDC(nullptr);
    if (GetDIBits(dc, ii.hbmColor, 0, UINT(bm.bmHeight), px.data(), &bi, DIB_RGB_COLORS) == bm.bmHeight) {
      const BYTE* p = &px[(size_t(y) * bm.bmWidth + x) * 4];
      out = std::array<int, 4>{p[2], p[1], p[0], p[3]};
    }
    DeleteDC(dc);
  }
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return out;
}

int iconWidth(HICON icon) {
  ICONINFO ii{};
  if (!GetIconInfo(icon, &ii)) return 0;
  BITMAP bm{};
  GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  return bm.bmWidth;
}

TEST_F(ProgramResources, SixIconGroupsWithEverySize) {
  const std::set<int> small = {16, 20, 24, 32, 40, 48, 64};
  std::set<int> large = small;
  large.insert({128, 256});
  for (int id = 1; id <= 6; ++id) EXPECT_EQ(groupSizes(module_, id), id <= 2 ? large : small) << "group " << id;
}

TEST_F(ProgramResources, EveryIconLoadsAtTheSizesUsed) {
  struct Case {
    int id, size;
  };
  std::vector<Case> cases;
  for (int id = 1; id <= 6; ++id) cases.push_back({id, 16}), cases.push_back({id, 48});
  cases.push_back({1, 256});
  cases.push_back({2, 256});
  for (const Case& c : cases) {
    HICON h = os::win::loadIcon(module_, c.id, c.size);
    EXPECT_TRUE(h) << "icon " << c.id << " at " << c.size;
    if (!h) continue;
    EXPECT_EQ(iconWidth(h), c.size) << "icon " << c.id;
    DestroyIcon(h);
  }
  EXPECT_FALSE(os::win::loadIcon(module_, 7, 16)) << "there is no seventh";
}

// The taskbar's colour as Windows records it, set for a test and put back afterwards.
class TaskbarColour : public ProgramResources {
 protected:
  static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  void SetUp() override {
    ProgramResources::SetUp();
    before_ = os::win::regNumber(HKEY_CURRENT_USER, kKey, "SystemUsesLightTheme");
  }
  void TearDown() override {
    if (before_)
      set(DWORD(*before_));
    else
      os::win::regDelete(HKEY_CURRENT_USER, kKey, "SystemUsesLightTheme");
    ProgramResources::TearDown();
  }
  void set(DWORD v) {
    auto k = os::win::regCreate(HKEY_CURRENT_USER, kKey);
    ASSERT_TRUE(k);
    RegSetValueExW(k.get(), L"SystemUsesLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  std::optional<uint64_t> before_;
};

int smallIconSize() {
  const int s = GetSystemMetrics(SM_CXSMICON);
  return s > 0 ? s : 16;
}

TEST_F(TaskbarColour, OnlyOneMeansLight) {
  set(1);
  EXPECT_TRUE(os::win::lightTaskbar());
  set(0);
  EXPECT_FALSE(os::win::lightTaskbar());
  set(2);
  EXPECT_FALSE(os::win::lightTaskbar());
  os::win::regDelete(HKEY_CURRENT_USER, kKey, "SystemUsesLightTheme");
  EXPECT_FALSE(os::win::lightTaskbar()) << "unknown: dark";
}

// The die in the middle of the outline is filled: white for a dark taskbar, black for a
// light one. A change of colour is picked up when a boost starts or ends.
TEST_F(TaskbarColour, PicturesFollowTheTaskbarAndTheBoost) {
  const int mid = smallIconSize() / 2;
  // Inside the boosting dot, in the gap at the bottom of the normal picture's ring.
  const int dotX = smallIconSize() * 22 / 32, dotY = smallIconSize() * 28 / 32;
  set(1);
  os::win::TrayIcon icon(module_);
  icon.loadIcons();
  // Pictures are reloaded for a window's icon only; this one is never added to the shell.
  auto window = os::win::ControlWindow::shared();
  ASSERT_TRUE(window);
  icon.attach(window->hwnd());
  struct Step {
    DWORD light;
    bool boosting;
    int value;  // red, green and blue of the die
  };
  const Step steps[] = {{1, false, 0}, {0, true, 255}, {0, false, 255}, {1, true, 0}, {1, false, 0}};
  for (const Step& s : steps) {
    set(s.light);
    icon.update(s.boosting, "x");
    auto die = pixel(icon.shownIcon(), mid, mid);
    auto corner = pixel(icon.shownIcon(), dotX, dotY);
    ASSERT_TRUE(die && corner) << "light " << s.light << " boosting " << s.boosting;
    EXPECT_EQ((*die)[3], 255);
    EXPECT_EQ((*die)[0], s.value) << "light " << s.light << " boosting " << s.boosting;
    if (s.boosting)
      EXPECT_EQ((*corner)[3], 255) << "the boosting dot, light " << s.light;
    else
      EXPECT_EQ((*corner)[3], 0) << "no dot, light " << s.light;
  }
}

// The test program has only icon 1, a blue disk: both pictures fall back to what exists.
TEST(TrayPictures, FallBackToTheApplicationIcon) {
  os::win::TrayIcon icon;  // this test program's own resources
  icon.loadIcons(false);
  HICON normal = icon.shownIcon();
  ASSERT_TRUE(normal);
  const int size = smallIconSize();
  auto ring = pixel(normal, size / 2, size * 3 / 16);  // between the white centre and the edge
  ASSERT_TRUE(ring);
  EXPECT_GT((*ring)[2], 150) << "blue";
  EXPECT_LT((*ring)[0], 100);
  icon.update(true, "x");
  icon.loadIcons(false);
  EXPECT_EQ(icon.shownIcon(), normal) << "no boosting picture: the normal one stays";
}

}  // namespace
