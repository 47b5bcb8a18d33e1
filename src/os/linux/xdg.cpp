/*
 * Builds this process's XDG folders from the environment, with the effective user's home from the
 * password database.
 */
#include "os/linux/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace os::lnx {
namespace {

std::string accountHome() {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // An empty home when the lookup fails, finds no entry or the entry has no home folder.
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

XdgDirs xdgDirs() {
  return xdgDirsOf([](const char* name) { return std::getenv(name); }, accountHome());
}

}  // namespace os::lnx
