#pragma once
// The page's theme: the desktop's light or dark mode and, when the user asks for it, a
// background and card colour taken from the wallpaper's lower-right corner (where the
// app window sits), made dark or light enough that the text stays readable on them.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "os/appearance.h"
#include "util/clock.h"
#include "util/json.h"

namespace shell {

struct Rgb {
  double r = 0, g = 0, b = 0;  // each 0.0 to 1.0
};

struct Theme {
  std::optional<bool> Dark;  // "dark"; null when the desktop does not say
  std::string Background;    // "background": "rgb(r,g,b)" or empty (keep the page's own)
  std::string Card;          // "card": likewise
};

util::json toJson(const Theme& t);

// The average colour of the lower 60 % and right 40 % of a PNG, JPEG or GIF (first
// frame), sampled on a grid of about 60 × 60 points. None for a file that can't be read
// or decoded, or a picture over 40 megapixels.
std::optional<Rgb> wallpaperColor(const std::string& path);
std::optional<Rgb> imageColor(std::string_view encoded);

// The WCAG relative luminance of an sRGB colour.
double luminance(const Rgb& c);
// The colour mixed toward black (dark) or white (light) until white or black text on it
// reaches a contrast ratio of 10.
Rgb readableBackground(bool dark, const Rgb& c);
// The background lifted (dark) or lowered (light) a little for cards.
Rgb cardColor(bool dark, const Rgb& background);
// "rgb(r,g,b)" with each channel rounded to 0..255.
std::string cssColor(const Rgb& c);

// Remembers the last theme for one hour, or until the mode, the wallpaper file, its
// modification time or the setting changes. One computation at a time: a request that
// arrives while a wallpaper is being decoded waits for it and gets the same result.
class ThemeCache {
 public:
  ThemeCache(os::Appearance& appearance, util::Clock& clock)
      : appearance_(appearance), clock_(clock) {}
  Theme current(bool matchWallpaper);

 private:
  os::Appearance& appearance_;
  util::Clock& clock_;
  std::mutex mu_;
  std::string key_;
  std::optional<util::MonoTime> madeAt_;
  Theme theme_;
};

// The program's theme for the state document, with the process's own cache.
Theme currentTheme(os::Appearance* appearance, bool matchWallpaper);

}  // namespace shell
