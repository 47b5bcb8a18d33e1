// Linux: starting with the desktop session through an XDG autostart file.
#include "os/linux/start_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "os/basics.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/desktop_entry.h"
#include "os/linux/parse/desktop_exec.h"
#include "os/linux/xdg.h"
#include "util/paths.h"

namespace os::lnx {

AutostartEntry::AutostartEntry(std::string file, std::vector<std::string> systemFiles,
                               std::string desktops)
    : file_(std::move(file)), systemFiles_(std::move(systemFiles)), desktops_(std::move(desktops)) {}

std::optional<std::string> AutostartEntry::command() {
  std::string text;
  // The user's entry shadows a system-wide one of the same name, whatever it says.
  bool found = readText(file_, text, 1u << 20);
  for (size_t i = 0; !found && i < systemFiles_.size(); ++i)
    found = readText(systemFiles_[i], text, 1u << 20);
  if (!found) return std::nullopt;
  DesktopEntry e = parseDesktopEntry(text);
  if (e.hidden || e.autostartOff || !shownOnDesktop(e, desktops_)) return std::nullopt;
  // The program is what a moved copy is recognised by; a line that names none still
  // counts as an entry when it has any text.
  return e.exec.empty() ? e.execLine : e.exec;
}

bool AutostartEntry::write(const std::string& exePath) {
  EntryText t;
  t.exe = exePath;
  t.extraArgs = " --background";
  t.comment = "Starts quietly in the tray when you sign in";
  t.autostart = true;
  auto text = programEntryText(t);
  if (!text || file_.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(util::fsPath(file_).parent_path(), ec);
  return replaceFileContents(file_, file_ + ".tmp", *text);
}

bool AutostartEntry::remove() {
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return false;
  if (!command()) return true;
  // A system-wide entry still starts it: the user's own hidden entry shadows it, the one
  // way to turn it off without touching a system file.
  std::error_code ec;
  std::filesystem::create_directories(util::fsPath(file_).parent_path(), ec);
  constexpr std::string_view kHidden =
      "[Desktop Entry]\nType=Application\nName=Quorvane+\nHidden=true\n";
  return replaceFileContents(file_, file_ + ".tmp", kHidden) && !command();
}

std::unique_ptr<StartEntry> makeStartEntry() {
  const XdgDirs dirs = xdgDirs();
  if (dirs.configHome.empty()) return nullptr;
  const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
  std::vector<std::string> systemFiles;
  for (const std::string& dir : absoluteFolders(configDirs && *configDirs ? configDirs : "/etc/xdg"))
    systemFiles.push_back(dir + "/autostart/quorvane.desktop");
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  return std::make_unique<AutostartEntry>(dirs.configHome + "/autostart/quorvane.desktop",
                                          std::move(systemFiles), desktops ? desktops : "");
}

}  // namespace os::lnx
