#pragma once
// Writing desktop entries (*.desktop): values escaped and Exec arguments quoted by the
// Desktop Entry rules, so that any file path reads back as exactly that path.
#include <optional>
#include <string>
#include <string_view>

namespace os::lnx {

// A string value: every backslash doubled and a tab written "\t". None for text that
// holds a line break or another control character, which no value may carry.
std::optional<std::string> desktopString(std::string_view text);

// One Exec argument as it is written in the file: in double quotes, with '"', '`', '$'
// and '\' escaped by a backslash, '%' doubled (a literal percent, never a field code),
// and then the string escapes of desktopString. None where desktopString refuses.
std::optional<std::string> execArgument(std::string_view arg);

// The program's entry, as written for the applications menu, the desktop and autostart:
// Name "Quorvane+", Exec the quoted exe followed by extraArgs (already in Exec form),
// Icon iconPath when not empty, StartupWMClass wmClass when not empty. None when the exe
// or the icon path can't be written.
struct EntryText {
  std::string exe;
  std::string extraArgs;  // " --background"
  std::string comment;
  std::string iconPath;
  std::string wmClass;
  bool autostart = false;  // adds X-GNOME-Autostart-enabled=true
};
std::optional<std::string> programEntryText(const EntryText& e);

// The folder a user-dirs.dirs file names for key ("XDG_DESKTOP_DIR"): "$HOME/..." with
// home put in, or an absolute path; backslash escapes undone. Empty when the key is
// missing or its value is neither, or when it names home itself (the folder is off).
std::string userDirFrom(std::string_view text, std::string_view key, std::string_view home);

}  // namespace os::lnx
