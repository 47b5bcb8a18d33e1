#pragma once
// freedesktop.org desktop entries (*.desktop): the keys that name a program and its icon.
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

struct DesktopEntry {
  std::string type;  // "Application"
  std::string name;  // the unlocalised Name
  std::string exec;  // the program of Exec, quotes and field codes removed
  std::string tryExec;
  std::string icon;
  bool noDisplay = false;
  bool hidden = false;  // a deleted entry that shadows one of the same id
  std::string execLine;  // the whole Exec value, string escapes undone
  bool autostartOff = false;  // X-GNOME-Autostart-enabled=false: an autostart entry turned off
  std::vector<std::string> onlyShowIn;  // OnlyShowIn: the desktops it is meant for alone
  std::vector<std::string> notShowIn;   // NotShowIn: desktops that leave it out
};

// Reads the [Desktop Entry] group only; other groups (actions) are skipped.
DesktopEntry parseDesktopEntry(std::string_view text);

// Whether the desktops of $XDG_CURRENT_DESKTOP (a colon-separated list, empty when unset)
// show the entry: none of them in NotShowIn, and one of them in OnlyShowIn when it has one.
bool shownOnDesktop(const DesktopEntry& e, std::string_view currentDesktops);

// The program an Exec line starts: its first argument after unquoting, skipping an "env"
// prefix and its VAR=value assignments. Empty when the line is malformed.
std::string execProgram(std::string_view exec);

}  // namespace os::lnx
