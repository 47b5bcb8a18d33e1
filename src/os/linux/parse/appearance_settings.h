#pragma once
// The desktop settings that say light or dark and name the wallpaper, as GNOME's
// gsettings prints them and as KDE Plasma keeps them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

// The text of a gsettings string as `gsettings get` prints it ('…' or "…", with
// backslash escapes); none for anything else (a number, "No such key", empty).
std::optional<std::string> gsettingsString(std::string_view printed);

// The local path a wallpaper setting names: a file:// address (percent-decoded, local
// host only) or an absolute path. None for other schemes, relative paths, or a path that
// decodes to a NUL byte.
std::optional<std::string> localPathOf(std::string_view uriOrPath);

// org.gnome.desktop.interface color-scheme: "prefer-dark" and "prefer-light" say; the
// rest ("default") leaves it to the application.
std::optional<bool> colorSchemeIsDark(std::string_view scheme);

// The desktop portal's org.freedesktop.appearance color-scheme: 1 dark, 2 light,
// 0 (no preference) and anything else leave it open.
std::optional<bool> portalSchemeIsDark(uint32_t value);

// The picture of Plasma's image wallpaper plugin: the first "Image=" entry of a
// [Containments][…][Wallpaper][org.kde.image][General] group of
// plasma-org.kde.plasma.desktop-appletsrc. Empty when there is none.
std::string plasmaWallpaper(std::string_view appletsrc);

// KDE's colour scheme from kdeglobals: the ColorScheme of its [General] group says dark
// when its name holds "Dark" ("BreezeDark"), light for any other name; none without one.
std::optional<bool> kdeColorSchemeIsDark(std::string_view kdeglobals);

// A file of a Plasma wallpaper package (a folder with contents/images/): the largest of
// the files listed there, by bytes; empty when none is listed.
struct FileSize {
  std::string name;
  uint64_t bytes = 0;
};
std::string largestPackageImage(const std::vector<FileSize>& images);

}  // namespace os::lnx
