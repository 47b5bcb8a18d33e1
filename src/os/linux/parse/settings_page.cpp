/*
 * Maps two Windows settings page names to the command that opens the matching page on the current
 * desktop, found in a fixed table of desktops. Any other page name, or a desktop not in the table,
 * gives an empty command.
 */
#include "os/linux/parse/settings_page.h"

#include "util/strings.h"

namespace os::lnx {

namespace {

// Each desktop's display and power pages. Game Mode, Storage Sense and Windows Security
// have no counterpart on these desktops.
struct DesktopPages {
  // Compared with the trimmed, lower-cased entries of XDG_CURRENT_DESKTOP, so the table's names
  // must be lower case.
  const char* desktop;  // as XDG_CURRENT_DESKTOP names it, lower case
  std::vector<std::string> display;
  std::vector<std::string> power;
};

const std::vector<DesktopPages>& desktops() {
  // Built once on first use and handed out by reference.
  static const std::vector<DesktopPages> table = {
      {"gnome", {"gnome-control-center", "display"}, {"gnome-control-center", "power"}},
      {"unity", {"gnome-control-center", "display"}, {"gnome-control-center", "power"}},
      {"kde",
       {"systemsettings", "kcm_kscreen"},
       {"systemsettings", "kcm_powerdevilprofilesconfig"}},
      {"xfce", {"xfce4-display-settings"}, {"xfce4-power-manager-settings"}},
      {"x-cinnamon", {"cinnamon-settings", "display"}, {"cinnamon-settings", "power"}},
      {"mate", {"mate-display-properties"}, {"mate-power-preferences"}},
  };
  return table;
}

}  // namespace

std::vector<std::string> settingsPageCommand(std::string_view page,
                                             std::string_view currentDesktop) {
  const bool display = page == "ms-settings:display-advancedgraphics";
  const bool power = page == "ms-settings:powersleep";
  if (!display && !power) return {};
  // Entries are tried in the variable's order: "ubuntu:GNOME" skips the unknown "ubuntu" and gives
  // the gnome page.
  for (const std::string& name : util::split(currentDesktop, ':')) {
    const std::string lower = util::lower(util::trim(name));
    for (const DesktopPages& d : desktops())
      if (lower == d.desktop) return display ? d.display : d.power;
  }
  return {};
}

}  // namespace os::lnx
