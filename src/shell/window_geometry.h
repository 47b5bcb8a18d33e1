#pragma once
// Where the program's windows go on the screen. Sizes are given at 96 dots per inch and
// scaled by the window's own DPI, cut to whole pixels.
#include <optional>
#include <string>

#include "os/desktop.h"

namespace shell {

struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

// The scale of a window at this DPI; 1 when the DPI is unknown.
double dpiScale(int dpi);

// The app window: a 470-pixel panel in the work area's bottom-right corner, 12 pixels
// from its edges, at most 880 high. None when the work area is empty.
std::optional<Placement> panelPlacement(const os::ScreenRect& work, int dpi);

// A window of this size centred in the work area, never larger than it. None when the
// work area is empty.
std::optional<Placement> centredPlacement(const os::ScreenRect& work, int dpi, int width, int height);

// The widget's top-left corner: the stored texts when both are whole decimal numbers,
// otherwise near the work area's top-right corner, otherwise 80, 80.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
Point widgetPosition(const std::optional<std::string>& storedX, const std::optional<std::string>& storedY,
                     const os::ScreenRect& work);

// The widget's place and size at this DPI.
Placement widgetPlacement(Point at, int dpi);

// A whole decimal number with an optional sign and nothing else; none otherwise
// (including numbers outside int's range).
std::optional<int> parseWholeNumber(const std::string& text);

}  // namespace shell
