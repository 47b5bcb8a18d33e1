/*
 * Computes window rectangles and the widget's position from a monitor's work area and DPI. Every
 * base size is scaled by dpi/96 and truncated to whole pixels. The widget's stored coordinates are
 * parsed strictly and fall back to a corner default.
 */
#include "shell/window_geometry.h"

#include <algorithm>
#include <charconv>

namespace shell {

namespace {
constexpr int kPanelWidth = 470, kPanelHeight = 880, kPanelMargin = 12;
constexpr int kWidgetWidth = 432, kWidgetHeight = 140;
// The default widget place: this far left of the work area's right edge, and down from its top.
constexpr int kWidgetFromRight = 456, kWidgetFromTop = 24;
constexpr Point kWidgetFallback{80, 80};

int scaled(int pixels, double scale) { return static_cast<int>(pixels * scale); }
}  // namespace

double dpiScale(int dpi) { return dpi > 0 ? dpi / 96.0 : 1.0; }

std::optional<Placement> panelPlacement(const os::ScreenRect& work, int dpi) {
  if (work.left >= work.right) return std::nullopt;
  // For example, at 144 DPI the scale is 1.5. On a work area whose right edge is 1920, the panel
  // is 705 wide with an 18-pixel margin, placing it at left 1197.
  const double s = dpiScale(dpi);
  const int w = scaled(kPanelWidth, s);
  const int m = scaled(kPanelMargin, s);
  Placement p;
  p.width = w;
  // The max keeps the panel's left edge inside a work area narrower than the panel; its width is
  // not reduced.
  p.left = std::max(work.right - w - m, work.left);
  // The height is capped at 880 scaled and also shrinks to fit the work area's height minus the
  // two margins.
  p.height = std::min(work.height() - 2 * m, scaled(kPanelHeight, s));
  p.top = std::max(work.bottom - p.height - m, work.top);
  return p;
}

std::optional<Placement> centredPlacement(const os::ScreenRect& work, int dpi, int width, int height) {
  if (work.left >= work.right) return std::nullopt;
  const double s = dpiScale(dpi);
  Placement p;
  p.width = std::min(work.width(), scaled(width, s));
  p.height = std::min(work.height(), scaled(height, s));
  // Integer halving puts an odd leftover pixel on the right or bottom.
  p.left = work.left + (work.width() - p.width) / 2;
  p.top = work.top + (work.height() - p.height) / 2;
  return p;
}

std::optional<int> parseWholeNumber(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // "+5" is as whole a number as "5"; a sign must be followed by a digit.
  if (first != last && *first == '+') {
    ++first;
    if (first == last || *first < '0' || *first > '9') return std::nullopt;
  }
  int value = 0;
  auto [end, err] = std::from_chars(first, last, value);
  // Trailing text, such as "12px", or a value outside int's range gives none.
  if (err != std::errc() || end != last) return std::nullopt;
  return value;
}

Point widgetPosition(const std::optional<std::string>& storedX, const std::optional<std::string>& storedY,
                     const os::ScreenRect& work) {
  if (storedX && storedY && !storedX->empty() && !storedY->empty()) {
    auto x = parseWholeNumber(*storedX);
    auto y = parseWholeNumber(*storedY);
    // Stored coordinates are used unchecked against the work area, so a spot on a monitor that is
    // gone is kept.
    if (x && y) return {*x, *y};
  }
  // The default position uses unscaled pixel offsets, unlike the widget's size.
  if (work.left < work.right) return {work.right - kWidgetFromRight, work.top + kWidgetFromTop};
  return kWidgetFallback;
}

Placement widgetPlacement(Point at, int dpi) {
  const double s = dpiScale(dpi);
  return {at.x, at.y, scaled(kWidgetWidth, s), scaled(kWidgetHeight, s)};
}

}  // namespace shell
