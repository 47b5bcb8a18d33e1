#pragma once
// The command-line switches. Each argument is compared whole with each switch,
// without regard to case; order and other arguments don't matter.
#include <string>
#include <vector>

namespace app {

struct Switches {
  bool background = false;    // "--background": start with only the tray icon
  bool elevated = false;      // "--elevated": restarted with administrator rights
  bool afterInstall = false;  // "--after-install": started by an install or an update
  bool version = false;       // "--version": print the version and end, starting nothing

  // Wait for the old copy to let go of the single-instance lock.
  bool waitForLock() const { return elevated || afterInstall; }
};

Switches parseSwitches(const std::vector<std::string>& args);

}  // namespace app
