// Linux: program names and icons from .desktop entries and the icon theme.
#include "os/linux/desktop_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "os/linux/file_read.h"
#include "os/linux/parse/desktop_entry.h"
#include "os/linux/parse/pid_files.h"
#include "os/linux/xdg.h"

namespace os::lnx {
namespace {

// Modification time in nanoseconds, or -1 when the folder is missing, so a folder appearing or
// vanishing also changes the stamps.
long long changeStamp(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return -1;
  return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

bool isRegular(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Walks applications/ folders (with their subfolders, whose entries get ids like
// "kde-foo.desktop") and calls fn(id, path).
template <typename Fn>
void walkApplications(const std::string& dir, const std::string& prefix, int depth, Fn&& fn) {
  // Depths 0 to 3 are walked, so at most three nested subfolders below applications/.
  if (depth > 3) return;
  std::vector<std::string> names = listDir(dir);
  // Sorted so the order, and so which duplicate id wins, is the same on every run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = dir + "/" + n;
    struct stat st;
    // stat follows links, so linked folders and entries are walked too.
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) walkApplications(path, prefix + n + "-", depth + 1, fn);
    else if (n.size() > 8 && n.compare(n.size() - 8, 8, ".desktop") == 0) fn(prefix + n, path);
  }
}

}  // namespace

void DesktopEntries::loadIfChanged() {
  std::vector<long long> stamps;
  for (const std::string& d : dirs_.dataDirs) stamps.push_back(changeStamp(d + "/applications"));
  // Only the applications folders' own times are compared; a file edited in place leaves its
  // folder's time unchanged and is not reread.
  if (loaded_ && stamps == stamps_) return;
  loaded_ = true;
  stamps_ = std::move(stamps);
  entries_.clear();
  std::set<std::string> ids;  // an id found in an earlier folder shadows later ones
  std::string text;
  for (const std::string& d : dirs_.dataDirs) {
    walkApplications(
        d + "/applications", "", 0, [&](const std::string& id, const std::string& path) {
          // The id is claimed before the file is read, so a hidden, unreadable or non-Application
          // entry still shadows same-id files in later folders.
          if (!ids.insert(id).second) return;
          // Files over 1 MiB are skipped, since readText fails when the file is longer.
          if (!readText(path, text, 1 << 20)) return;
          DesktopEntry e = parseDesktopEntry(text);
          if (e.hidden || e.type != "Application" || e.name.empty()) return;
          // One Entry per named program, so either Exec or TryExec can match.
          for (const std::string& prog : {e.exec, e.tryExec}) {
            if (prog.empty()) continue;
            entries_.push_back(Entry{e.name, e.icon, prog, resolve(prog), e.noDisplay});
          }
        });
  }
}

std::string DesktopEntries::resolve(const std::string& program) const {
  // A name with a folder is resolved as given; a bare name takes the first PATH folder where it is
  // executable; empty when none is.
  if (program.find('/') != std::string::npos) return realPath(program);
  for (const std::string& dir : dirs_.pathDirs) {
    std::string p = dir + "/" + program;
    if (::access(p.c_str(), X_OK) == 0) return realPath(p);
  }
  return {};
}

const DesktopEntries::Entry* DesktopEntries::find(const std::string& path) {
  loadIfChanged();
  std::string real = realPath(path);
  // An unresolvable path is compared as given.
  if (real.empty()) real = path;
  std::string_view base = baseName(path);
  // The entry that starts this very file wins; else one naming a program of the same
  // file name. Entries shown in menus come before hidden helpers.
  const Entry* best = nullptr;
  int bestRank = 0;
  for (const Entry& e : entries_) {
    int rank = 0;
    // Exact file gives 4, same file name 2, plus 1 when shown in menus; a hidden exact match (4)
    // beats a shown name match (3), and ties keep the earlier entry.
    if (!e.resolved.empty() && e.resolved == real) rank = 4;
    else if (baseName(e.program) == base || baseName(e.resolved) == base) rank = 2;
    if (rank == 0) continue;
    if (!e.noDisplay) ++rank;
    if (rank > bestRank) {
      best = &e;
      bestRank = rank;
    }
  }
  return best;
}

std::string DesktopEntries::displayName(const std::string& path) {
  std::lock_guard lock(mu_);
  const Entry* e = find(path);
  return e ? e->name : std::string();
}

std::optional<std::string> DesktopEntries::iconPNG(const std::string& path) {
  std::string icon;
  {
    std::lock_guard lock(mu_);
    const Entry* e = find(path);
    if (!e || e->icon.empty()) return std::nullopt;
    icon = e->icon;
  }
  std::vector<std::string> candidates;
  if (icon[0] == '/') {
    candidates.push_back(icon);
  } else {
    if (icon.size() > 4 && icon.compare(icon.size() - 4, 4, ".png") == 0)
      icon.resize(icon.size() - 4);
    // A relative name with a folder part is not looked up.
    if (icon.find('/') != std::string::npos) return std::nullopt;
    // hicolor sizes nearest to the 64 pixels the page shows, larger ones first on a tie.
    for (const std::string& d : dirs_.dataDirs) {
      std::string theme = d + "/icons/hicolor/";
      std::vector<std::pair<int, std::string>> sizes;
      for (const std::string& s : listDir(theme)) {
        int px = std::atoi(s.c_str());
        // Rank is twice the distance from 64, less one when larger: 64 gives 0, 72 gives 15, 56
        // gives 16, 48 gives 32, 96 gives 63. Folders like "scalable" parse to 0 and are skipped.
        if (px > 0) sizes.emplace_back(std::abs(px - 64) * 2 - (px > 64 ? 1 : 0), s);
      }
      std::sort(sizes.begin(), sizes.end());
      for (const auto& [rank, s] : sizes)
        candidates.push_back(theme + s + "/apps/" + icon + ".png");
    }
    for (const std::string& d : dirs_.dataDirs)
      candidates.push_back(d + "/pixmaps/" + icon + ".png");
  }
  std::string bytes;
  for (const std::string& c : candidates) {
    if (!isRegular(c) || !readText(c, bytes, 4u << 20)) continue;
    // Only files starting with the PNG signature are returned, so other formats under a .png name
    // are passed over.
    if (bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) return bytes;
  }
  return std::nullopt;
}

DesktopDirs userDesktopDirs() {
  XdgDirs xdg = xdgDirs();
  DesktopDirs d;
  if (!xdg.dataHome.empty()) d.dataDirs.push_back(xdg.dataHome);
  d.dataDirs.insert(d.dataDirs.end(), xdg.dataDirs.begin(), xdg.dataDirs.end());
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to the standard binary folders.
  d.pathDirs = absoluteFolders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
  return d;
}

}  // namespace os::lnx
