#include "os/linux/browser_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "os/linux/forward_page.h"
#include "os/linux/parse/file_uri.h"
#include "os/linux/private_folder.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

constexpr std::string_view kAppSwitch = "--app=";

bool hasSwitch(const std::vector<std::string>& args, std::string_view name) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
    return a == name || util::startsWith(a, std::string(name) + "=");
  });
}

}  // namespace

std::string findBrowser(std::string_view pathVariable) {
  static const char* const kNames[] = {"microsoft-edge", "microsoft-edge-stable",
                                       "google-chrome",  "google-chrome-stable",
                                       "chromium",       "chromium-browser"};
  const std::vector<std::string> dirs = util::split(pathVariable, ':');
  for (const char* name : kNames) {
    for (std::string dir : dirs) {
      // A relative entry would name a different program in every working folder.
      if (dir.empty() || dir[0] != '/') continue;
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      std::string candidate = (dir == "/" ? "" : dir) + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
  }
  return {};
}

std::string writeForwardingPage(const std::string& folder, const std::string& url) {
  if (!forwardableAddress(url)) return {};
  UniqueFd dir = openPrivateFolder(folder);
  if (!dir.valid()) return {};
  const std::string name = forwardingFileName(url);
  if (!writePrivateFile(dir.get(), name, forwardingPage(url))) return {};
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + "/" + name;
}

std::optional<std::vector<std::string>> browserArguments(std::vector<std::string> args,
                                                         const BrowserLaunch& launch) {
  for (std::string& a : args) {
    if (!util::startsWith(a, kAppSwitch)) continue;
    std::string page = writeForwardingPage(launch.folder, a.substr(kAppSwitch.size()));
    if (page.empty()) return std::nullopt;
    a = std::string(kAppSwitch) + fileUri(page);
  }
  // Chromium refuses to start as root with its sandbox on (the sandbox relies on
  // dropping to an unprivileged user), so a program run as root can only show its
  // windows without it. They show the program's own local pages.
  if (launch.asRoot && !hasSwitch(args, "--no-sandbox")) args.push_back("--no-sandbox");
  // On a Wayland desktop Chromium may draw natively, where no other program can find or
  // place its windows; through the desktop's X server it can do both.
  if (launch.x11 && !hasSwitch(args, "--ozone-platform")) args.push_back("--ozone-platform=x11");
  return args;
}

}  // namespace os::lnx
