#pragma once
// This process's XDG base folders (see parse/xdg_dirs.h for the rules).
#include "os/linux/parse/xdg_dirs.h"

namespace os::lnx {

// Read from the environment, with the account's home from the password database for a
// process started without $HOME (services and some launchers do that).
XdgDirs xdgDirs();

}  // namespace os::lnx
