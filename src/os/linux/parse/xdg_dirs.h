#pragma once
// The XDG base folders: where the user's settings, data and runtime files live, and where
// installed programs' data is looked up. The environment comes in as a function, so the
// rules hold for any environment, not only this process's.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

// A variable's value; null when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// Every folder is absolute and has no trailing slash ("/" stays "/"). A relative value is
// ignored as if it were not set, as the XDG rules say.
struct XdgDirs {
  std::string home;                   // $HOME, else the account's home; empty when neither
  std::string configHome;             // $XDG_CONFIG_HOME, else <home>/.config
  std::string dataHome;               // $XDG_DATA_HOME, else <home>/.local/share
  std::vector<std::string> dataDirs;  // $XDG_DATA_DIRS, else /usr/local/share, /usr/share
  std::string runtimeDir;             // $XDG_RUNTIME_DIR; empty when unset (no fall-back)
};

// accountHome is the home the password database gives the user, for a process started
// without $HOME. configHome and dataHome are empty when no home is known.
XdgDirs xdgDirsOf(const EnvLookup& env, std::string_view accountHome);

// The absolute folders of a colon-separated list, in order; relative and empty ones are
// left out.
std::vector<std::string> absoluteFolders(std::string_view list);

}  // namespace os::lnx
