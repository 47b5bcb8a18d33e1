// What GNOME and KDE Plasma say about light, dark and the wallpaper, read from their texts.
#include "os/linux/parse/appearance_settings.h"

#include <gtest/gtest.h>

namespace {

using os::lnx::gsettingsString;
using os::lnx::localPathOf;

// gsettings prints strings in single or double quotes, with a backslash before an inner quote.
// Typed values, error text, two values, an unterminated quote and empty input give nullopt, while
// '' gives an empty string.
TEST(AppearanceSettings, GsettingsStringsAreUnquoted) {
  struct Case {
    const char* printed;
    std::optional<std::string> text;
  } cases[] = {
      {"'prefer-dark'\n", "prefer-dark"},
      {"\"default\"", "default"},
      {"'file:///home/me/It\\'s here.png'\n", "file:///home/me/It's here.png"},
      {"''", ""},
      {"uint32 1", std::nullopt},
      {"No such key “color-scheme”\n", std::nullopt},
      {"'a' 'b'", std::nullopt},
      {"'unterminated", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gsettingsString(c.printed), c.text) << c.printed;
}

// Accepts plain absolute paths and file URIs with no host or localhost, in any case, and
// percent-decodes them. A remote host, another scheme, a relative path, %00, or a bad or cut-off
// escape gives nullopt.
TEST(AppearanceSettings, OnlyLocalFilesAreWallpapers) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///usr/share/backgrounds/a%20b.jpg", "/usr/share/backgrounds/a b.jpg"},
      {"FILE:///x.png", "/x.png"},
      {"file://localhost/x.png", "/x.png"},
      {"/home/me/pic.png", "/home/me/pic.png"},
      {"file://server/share/x.png", std::nullopt},
      {"https://example.invalid/x.png", std::nullopt},
      {"pic.png", std::nullopt},
      {"file:///x%00.png", std::nullopt},
      {"file:///x%zz.png", std::nullopt},
      {"file:///x%4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(localPathOf(c.uri), c.path) << c.uri;
}

TEST(AppearanceSettings, SchemesSayDarkLightOrNothing) {
  EXPECT_EQ(os::lnx::colorSchemeIsDark("prefer-dark"), true);
  EXPECT_EQ(os::lnx::colorSchemeIsDark("prefer-light"), false);
  EXPECT_EQ(os::lnx::colorSchemeIsDark("default"), std::nullopt);
  // Only 1 and 2 mean something; every other number gives nullopt.
  EXPECT_EQ(os::lnx::portalSchemeIsDark(1), true);
  EXPECT_EQ(os::lnx::portalSchemeIsDark(2), false);
  EXPECT_EQ(os::lnx::portalSchemeIsDark(0), std::nullopt);
  EXPECT_EQ(os::lnx::portalSchemeIsDark(7), std::nullopt);
}

TEST(AppearanceSettings, PlasmaWallpaperComesFromTheImagePluginsGroup) {
  // Only the Image key of a group for org.kde.image's General section counts. A blank value is
  // skipped, and the first such group wins over a later screen's.
  const char* appletsrc =
      "[ActionPlugins][0]\n"
      "Image=file:///not/this.png\n"
      "\n"
      "[Containments][1][Wallpaper][org.kde.slideshow][General]\n"
      "Image=file:///nor/this.png\n"
      "[Containments][2][Wallpaper][org.kde.image][General]\n"
      "Blur=true\n"
      "Image = \n"
      "Image=file:///home/me/Pictures/sea.jpg\n"
      "[Containments][3][Wallpaper][org.kde.image][General]\n"
      "Image=file:///second/screen.jpg\n";
  EXPECT_EQ(os::lnx::plasmaWallpaper(appletsrc), "file:///home/me/Pictures/sea.jpg");
  // Without such a group the result is empty.
  EXPECT_EQ(os::lnx::plasmaWallpaper("[General]\nImage=/x\n"), "");
}

TEST(AppearanceSettings, KdeSchemeSaysDarkByItsName) {
  struct Case {
    const char* kdeglobals;
    std::optional<bool> dark;
  };
  // Decided by "Dark" in the trimmed ColorScheme name under [General]. ColorSchemeHash, other
  // groups and an empty value do not count, and those last two give nullopt.
  const Case cases[] = {
      {"[General]\nColorScheme=BreezeDark\n", true},
      {"[General]\nColorScheme = Breeze Dark Blue \n", true},
      {"[General]\nColorScheme=BreezeLight\n", false},
      {"[General]\nColorScheme=Breeze\n", false},
      {"[General]\nColorSchemeHash=Dark\nColorScheme=Breeze\n", false},
      {"[WM]\nColorScheme=BreezeDark\n[General]\nfont=Noto\n", std::nullopt},
      {"[General]\nColorScheme=\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(os::lnx::kdeColorSchemeIsDark(c.kdeglobals), c.dark) << c.kdeglobals;
}

TEST(AppearanceSettings, APackagesLargestPictureIsItsWallpaper) {
  // The largest is chosen by the size paired with each path (4,200,000 beats 900,000), not by the
  // name. An empty list gives "".
  EXPECT_EQ(
      os::lnx::largestPackageImage(
          {{"a/1920x1080.jpg", 900000}, {"a/5120x2880.jpg", 4200000}, {"a/640x480.png", 120000}}),
      "a/5120x2880.jpg");
  EXPECT_EQ(os::lnx::largestPackageImage({}), "");
}

}  // namespace
