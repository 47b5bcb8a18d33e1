#pragma once
// The desktop's light or dark app mode and its wallpaper, for the page's theme.
#include <optional>
#include <string>

namespace os {

class Appearance {
 public:
  virtual ~Appearance() = default;
  // True for dark, false for light; none when the desktop does not say (the page then
  // follows the browser, which asks the desktop in its own way).
  virtual std::optional<bool> dark() = 0;
  // The wallpaper image's path (UTF-8) when there is one and the file exists, else empty.
  // dark picks the picture a desktop shows in dark mode where it keeps two.
  virtual std::string wallpaperPath(bool dark) = 0;
};

}  // namespace os
