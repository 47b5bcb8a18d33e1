/*
 * Checks the window placement helpers against hand-worked numbers. Each takes a work area given as
 * left, top, right, bottom, plus a dpi, and returns the rectangle or point to use, or nothing when
 * the area is empty or inverted. A dpi of 0 counts as 96, and sizes and margins scale by dpi / 96.
 */
#include "shell/window_geometry.h"

#include <gtest/gtest.h>

namespace {

using shell::Placement;
using shell::Point;

struct PanelCase {
  const char* name;
  os::ScreenRect work;
  int dpi;
  std::optional<Placement> want;
};

TEST(WindowGeometry, PanelSitsInTheBottomRightCornerScaledByDpi) {
  // At 96 dpi the panel is 470 by 880 and sits 12 from the right and bottom: 1920 - 470 - 12 =
  // 1438 and 1040 - 880 - 12 = 148. A work area narrower than the panel pins x to its left edge. A
  // short work area shrinks the height to fit between both margins: 1032 - 2 × 18 = 996.
  const PanelCase cases[] = {
      {"full HD at 96 dpi", {0, 0, 1920, 1040}, 96, Placement{1438, 148, 470, 880}},
      // 150 %: 705 wide, 18 from the right and bottom, at most 1320 high.
      {"4K at 144 dpi", {0, 0, 3840, 2100}, 144, Placement{3117, 762, 705, 1320}},
      {"short screen at 144 dpi", {0, 0, 1920, 1032}, 144, Placement{1197, 18, 705, 996}},
      {"unknown dpi counts as 96", {0, 0, 1920, 1040}, 0, Placement{1438, 148, 470, 880}},
      {"panel on the left keeps the work area's left", {100, 40, 400, 1000}, 96, Placement{100, 108, 470, 880}},
      {"second monitor to the left", {-1920, 0, 0, 1040}, 96, Placement{-482, 148, 470, 880}},
      {"empty work area", {0, 0, 0, 0}, 96, std::nullopt},
      {"inverted work area", {500, 0, 100, 900}, 96, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::panelPlacement(c.work, c.dpi), c.want) << c.name;
}

TEST(WindowGeometry, CentredWindowNeverExceedsTheWorkArea) {
  struct Case {
    const char* name;
    os::ScreenRect work;
    int dpi;
    std::optional<Placement> want;
  } cases[] = {
      {"fits", {0, 0, 1920, 1040}, 96, Placement{410, 140, 1100, 760}},
      {"scaled", {0, 0, 3840, 2100}, 144, Placement{1095, 480, 1650, 1140}},
      {"too small both ways", {0, 30, 1024, 738}, 96, Placement{0, 30, 1024, 708}},
      {"odd leftover rounds down", {10, 0, 1111, 761}, 96, Placement{10, 0, 1100, 760}},
      {"empty", {5, 5, 5, 500}, 96, std::nullopt},
  };
  // The 1100 by 760 window is centred, with the leftover halved and rounded down (1111 - 10 - 1100
  // = 1, halved to 0). When the window is larger than the area, it takes the area's full size at
  // the area's top-left.
  for (const auto& c : cases) EXPECT_EQ(shell::centredPlacement(c.work, c.dpi, 1100, 760), c.want) << c.name;
}

TEST(WindowGeometry, WidgetPositionFromStoredTextsOrDefaults) {
  const os::ScreenRect work{0, 0, 1920, 1040};
  using S = std::optional<std::string>;
  struct Case {
    const char* name;
    S x, y;
    os::ScreenRect work;
    Point want;
  } cases[] = {
      {"stored", S("300"), S("200"), work, {300, 200}},
      {"monitor to the left", S("-1500"), S("64"), work, {-1500, 64}},
      {"explicit plus sign", S("+12"), S("7"), work, {12, 7}},
      {"Y missing", S("300"), std::nullopt, work, {1464, 24}},
      {"X empty", S(""), S("5"), work, {1464, 24}},
      {"not a number", S("12px"), S("5"), work, {1464, 24}},
      {"space inside", S(" 12"), S("5"), work, {1464, 24}},
      {"two signs", S("+-12"), S("5"), work, {1464, 24}},
      {"too large for a coordinate", S("99999999999"), S("5"), work, {1464, 24}},
      {"work area offset", std::nullopt, std::nullopt, {100, 50, 2000, 1000}, {1544, 74}},
      {"no work area", S("x"), S("y"), {0, 0, 0, 0}, {80, 80}},
  };
  // Both texts must parse as a whole int with at most one leading sign and no spaces. Otherwise
  // both fall back to the default: 24 from the top and 24 plus the 432 widget width from the right
  // (1920 - 432 - 24 = 1464), or 80, 80 with no work area.
  for (const auto& c : cases) EXPECT_EQ(shell::widgetPosition(c.x, c.y, c.work), c.want) << c.name;
}

TEST(WindowGeometry, WidgetSizeScalesWithDpi) {
  // The widget is 432 by 140 at 96 dpi and scales by dpi / 96: 1.25 gives 540 by 175 and 1.5 gives
  // 648 by 210. The given position is kept unchanged.
  EXPECT_EQ(shell::widgetPlacement({-20, 10}, 96), (Placement{-20, 10, 432, 140}));
  EXPECT_EQ(shell::widgetPlacement({0, 0}, 144), (Placement{0, 0, 648, 210}));
  EXPECT_EQ(shell::widgetPlacement({0, 0}, 120), (Placement{0, 0, 540, 175}));
}

}  // namespace
