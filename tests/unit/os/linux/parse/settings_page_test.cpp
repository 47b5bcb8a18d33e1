// The desktop's own settings pages standing for the Windows pages the program opens.
#include "os/linux/parse/settings_page.h"

#include <gtest/gtest.h>

namespace {

using os::lnx::settingsPageCommand;
using Command = std::vector<std::string>;

// Desktop names match regardless of letter case ("gnome"), and a colon list is searched part by
// part, so lists whose other part has no entry fall to their GNOME entry. Some commands take a
// page argument, while others are run with the program name alone.
TEST(SettingsPage, DisplayAndPowerOnTheKnownDesktops) {
  struct Case {
    const char* desktop;
    const char* page;
    Command want;
  } cases[] = {
      {"GNOME", "ms-settings:powersleep", {"gnome-control-center", "power"}},
      {"ubuntu:GNOME", "ms-settings:display-advancedgraphics", {"gnome-control-center", "display"}},
      {"Unity", "ms-settings:powersleep", {"gnome-control-center", "power"}},
      {"KDE", "ms-settings:display-advancedgraphics", {"systemsettings", "kcm_kscreen"}},
      {"KDE", "ms-settings:powersleep", {"systemsettings", "kcm_powerdevilprofilesconfig"}},
      {"XFCE", "ms-settings:powersleep", {"xfce4-power-manager-settings"}},
      {"X-Cinnamon", "ms-settings:display-advancedgraphics", {"cinnamon-settings", "display"}},
      {"MATE", "ms-settings:powersleep", {"mate-power-preferences"}},
      {"gnome", "ms-settings:powersleep", {"gnome-control-center", "power"}},
      {"Budgie:GNOME", "ms-settings:powersleep", {"gnome-control-center", "power"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settingsPageCommand(c.page, c.desktop), c.want) << c.desktop;
}

TEST(SettingsPage, NothingWhereTheDesktopHasNoSuchPage) {
  struct Case {
    const char* desktop;
    const char* page;
  } cases[] = {
      {"GNOME", "ms-settings:gaming-gamemode"}, {"GNOME", "ms-settings:storagesense"},
      {"KDE", "ms-settings:windowsdefender"},   {"", "ms-settings:powersleep"},
      {"sway", "ms-settings:powersleep"},       {"GNOME", "ms-settings:privacy"},
      {"GNOME", "MS-SETTINGS:powersleep"},      {"GNOME", "--help"},
  };
  // An empty command means nothing is run. Pages without an entry, empty or unknown desktops, an
  // upper-case scheme and text that is no page at all, such as an option flag, all give an empty
  // command.
  for (const auto& c : cases) EXPECT_TRUE(settingsPageCommand(c.page, c.desktop).empty()) << c.page;
}

}  // namespace
