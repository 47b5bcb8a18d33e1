/*
 * Builds each window kind's page address, title, class, profile folder and size, and turns them
 * into the browser's command-line arguments.
 */
#include "shell/browser_windows.h"

#include "util/paths.h"

namespace shell {

std::string widgetURL(const std::string& appURL) {
  std::string url = appURL;
  // Only the first "/?t=" is rewritten: "host/?t=X" becomes "host/widget.html?t=X", and an address
  // without it is returned unchanged.
  if (auto at = url.find("/?t="); at != std::string::npos) url.replace(at, 4, "/widget.html?t=");
  return url;
}

namespace {
std::string inFolder(const std::string& folder, const char* name) {
  return util::pathText(util::fsPath(folder) / name);
}
}  // namespace

WindowSpec windowSpec(WindowKind kind, const std::string& appURL, const std::string& localDataFolder) {
  switch (kind) {
    case WindowKind::App:
      // Each kind gets its own profile folder under localDataFolder, so the windows never share a
      // browser profile.
      return {appURL, kAppWindowTitle, kAppWindowClass, inFolder(localDataFolder, "Window"), 470, 880};
    case WindowKind::Big:
      // Appending "&big=1" relies on appURL already carrying a query.
      return {appURL + "&big=1", kBigWindowTitle, kBigWindowClass, inFolder(localDataFolder, "Big"), 1100,
              760};
    case WindowKind::Widget:
      return {widgetURL(appURL), kWidgetWindowTitle, kWidgetWindowClass, inFolder(localDataFolder, "Widget"),
              432, 140};
  }
  return {};
}

std::vector<std::string> browserArgs(const WindowSpec& w) {
  return {
      "--app=" + w.url,
      "--user-data-dir=" + w.profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--hide-crash-restore-bubble",
      "--disable-features=Translate,msEdgeSidebarV2,msHubApps,msUndersideButton",
      "--window-size=" + std::to_string(w.width) + "," + std::to_string(w.height),
      "--class=" + w.windowClass,
  };
}

}  // namespace shell
