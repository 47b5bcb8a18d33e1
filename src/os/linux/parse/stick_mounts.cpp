/*
 * Picks, from parsed mount entries, the mount points under the desktops' media folders, and finds
 * the mount point holding a path. Both rest on holds, which compares whole path components so that
 * "/media/a" does not hold "/media/ab".
 */
#include "os/linux/parse/stick_mounts.h"

#include <algorithm>

namespace os::lnx {

namespace {

// path lies inside folder (or is it); folder has no trailing slash except "/".
bool holds(std::string_view folder, std::string_view path) {
  // Root holds every absolute path.
  if (folder == "/") return !path.empty() && path[0] == '/';
  if (path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

bool underMediaFolder(std::string_view mountPoint) {
  for (std::string_view base : {"/media", "/run/media"})
    if (mountPoint.size() > base.size() + 1 && holds(base, mountPoint)) return true;
  return false;
}

}  // namespace

std::vector<std::string> stickMountPoints(const std::vector<MountEntry>& mounts) {
  std::vector<std::string> out;
  for (const auto& m : mounts) {
    if (!underMediaFolder(m.mountPoint)) continue;
    // A point mounted more than once is listed once, at its first place.
    if (std::find(out.begin(), out.end(), m.mountPoint) == out.end()) out.push_back(m.mountPoint);
  }
  return out;
}

std::string mountPointHolding(const std::vector<MountEntry>& mounts, std::string_view path) {
  if (path.empty() || path[0] != '/') return {};
  std::string best;
  for (const auto& m : mounts) {
    std::string_view mp = m.mountPoint;
    while (mp.size() > 1 && mp.back() == '/') mp.remove_suffix(1);
    // The longest holding point is the deepest: for "/media/a/x", "/media/a" beats "/"; with >= a
    // later mount at the same point wins.
    if (holds(mp, path) && mp.size() >= best.size()) best = std::string(mp);
  }
  return best;
}

}  // namespace os::lnx
