#pragma once
// Finding a Chromium-family browser and preparing its command line so that the page
// address it is to show is handed over through a private file instead.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

struct BrowserLaunch {
  // The runtime folder for the forwarding pages (see openPrivateFolder).
  std::string folder;
  // Chromium's sandbox cannot start as root; such a browser needs --no-sandbox.
  bool asRoot = false;
  // An X display is there: the browser is kept on it, where its windows can be found.
  bool x11 = false;
};

// The first of microsoft-edge, microsoft-edge-stable, google-chrome,
// google-chrome-stable, chromium and chromium-browser that is an executable file in one
// of the absolute folders of pathVariable (a PATH value); "" when there is none.
std::string findBrowser(std::string_view pathVariable);

// Writes the page that forwards to url into the folder: its path, or "" when url is not
// a web address or the folder can't be used safely.
std::string writeForwardingPage(const std::string& folder, const std::string& url);

// args with the "--app=" address swapped for its forwarding page and the switches this
// machine needs added; none when the page can't be written (the address is then never
// put on the command line instead).
std::optional<std::vector<std::string>> browserArguments(std::vector<std::string> args,
                                                         const BrowserLaunch& launch);

}  // namespace os::lnx
