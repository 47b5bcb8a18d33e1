#pragma once
// Linux: light or dark from the desktop portal (org.freedesktop.appearance color-scheme),
// else GNOME's color-scheme; the wallpaper from GNOME's picture-uri(-dark), else KDE
// Plasma's image wallpaper. Answers are kept for a moment: the page asks every second.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "os/appearance.h"
#include "os/programs.h"
#include "util/clock.h"

namespace os::lnx {

struct AppearanceOptions {
  std::string sessionBus;             // empty: the user's session bus
  std::string gsettings = "gsettings";  // the settings tool; empty: do not ask GNOME
  std::string plasmaConfig;           // appletsrc path; empty: from XDG_CONFIG_HOME
  std::string kdeGlobals;             // kdeglobals path; empty: from XDG_CONFIG_HOME
  uint64_t callTimeoutUsec = 500'000;
  std::chrono::milliseconds keepFor{2000};
};

class LinuxAppearance final : public Appearance {
 public:
  LinuxAppearance(AppearanceOptions options, Programs& programs, util::Clock& clock);

  std::optional<bool> dark() override;
  std::string wallpaperPath(bool dark) override;

 private:
  std::optional<bool> askDark();
  std::string askWallpaper(bool dark);
  std::optional<std::string> gsetting(const char* schema, const char* key);

  AppearanceOptions options_;
  Programs& programs_;
  util::Clock& clock_;
  std::mutex mu_;
  std::optional<util::MonoTime> darkAt_, wallpaperAt_[2];
  std::optional<bool> dark_;
  std::string wallpaper_[2];
};

}  // namespace os::lnx
