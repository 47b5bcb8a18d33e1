/*
 * Finds and opens the user's trash folders. trashableMounts keeps the block-device and tmpfs
 * mounts from mountinfo, and mountPointOf picks the mount that holds a path. openHomeTrash and
 * openTopdirTrash open one trash and, with create, make what is missing, while openAllTrashes only
 * opens trashes that already exist. Every trash folder is opened relative to a descriptor without
 * following a final link, and it is accepted only when the effective user owns it.
 */
#include "os/linux/trash_places.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "os/linux/file_read.h"
#include "os/linux/xdg.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

// Trash folders are opened read-only, as folders, never through a final link, and are not passed
// on to child processes.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens (and with create, first makes) the folder name under dirfd, refusing links and
// folders of another owner.
UniqueFd ownFolderAt(int dirfd, const char* name, bool create) {
  // A failing mkdirat, such as EEXIST, is ignored; the open and the owner check below decide the
  // result.
  if (create) ::mkdirat(dirfd, name, 0700);
  UniqueFd fd(::openat(dirfd, name, kDirFlags));
  struct stat st {};
  // A folder that another user made in advance is refused here, so it never becomes this user's
  // trash.
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) return {};
  return fd;
}

// The files and info folders inside an open trash folder.
bool openInside(TrashDirs& t, bool create) {
  t.files = ownFolderAt(t.top.get(), "files", create);
  t.info = ownFolderAt(t.top.get(), "info", create);
  return t.files.valid() && t.info.valid();
}

// Opens the user's data folder (its own path may pass through links, as /home often
// does); with create, makes the missing folders first (mode 0700).
UniqueFd openDataHome(const std::string& path, bool create) {
  if (create) {
    std::string at;
    // Example: "/home/u/.local/share" makes /home, /home/u, /home/u/.local, then
    // /home/u/.local/share, and folders that already exist are left as they are.
    for (const std::string& part : util::split(path, '/')) {
      if (part.empty()) continue;
      at += "/" + part;
      ::mkdir(at.c_str(), 0700);
    }
  }
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool isFsForTrash(const MountEntry& m) {
  return util::startsWith(m.source, "/dev/") || m.fsType == "tmpfs";
}

}  // namespace

std::vector<MountEntry> trashableMounts() {
  std::string text;
  if (!readText("/proc/self/mountinfo", text)) return {};
  std::vector<MountEntry> out;
  for (MountEntry& m : parseMountInfo(text))
    if (isFsForTrash(m)) out.push_back(std::move(m));
  return out;
}

std::string mountPointOf(const std::vector<MountEntry>& mounts, const std::string& path) {
  std::string best;
  for (const MountEntry& m : mounts) {
    const std::string& mp = m.mountPoint;
    // Example: with mount points "/" and "/home", the path "/home/u/x" matches both and "/home"
    // wins as the longer one. "/homework" matches only "/", because the next character must be
    // '/'.
    const bool above = mp == "/" || path == mp ||
                       (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 &&
                        path[mp.size()] == '/');
    if (above && mp.size() >= best.size()) best = mp;
  }
  return best;
}

TrashDirs openHomeTrash(bool create) {
  TrashDirs t;
  const std::string dataHome = xdgDirs().dataHome;
  if (dataHome.empty()) return t;
  UniqueFd base = openDataHome(dataHome, create);
  if (!base.valid()) return t;
  t.top = ownFolderAt(base.get(), "Trash", create);
  // A trash with only some of its folders open is dropped whole.
  if (!t.top.valid() || !openInside(t, create)) return {};
  return t;
}

TrashDirs openTopdirTrash(const std::string& topdir, uid_t uid, bool create) {
  UniqueFd top(::open(topdir.c_str(), kDirFlags));
  if (!top.valid()) return {};
  const std::string uidText = std::to_string(uid);
  // The administrator's shared trash: a real folder with the sticky bit, never a link.
  UniqueFd shared(::openat(top.get(), ".Trash", kDirFlags));
  struct stat st {};
  // Without the sticky bit, or when the per-user folder inside it is unusable, the code falls back
  // to .Trash-$uid.
  if (shared.valid() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
    TrashDirs t;
    t.topdir = topdir;
    t.top = ownFolderAt(shared.get(), uidText.c_str(), create);
    if (t.top.valid() && openInside(t, create)) return t;
  }
  TrashDirs t;
  t.topdir = topdir;
  t.top = ownFolderAt(top.get(), (".Trash-" + uidText).c_str(), create);
  if (!t.top.valid() || !openInside(t, create)) return {};
  return t;
}

std::vector<TrashDirs> openAllTrashes(uid_t uid, const std::vector<MountEntry>& mounts) {
  std::vector<TrashDirs> out;
  // Trashes are told apart by the device and inode of their files folder. A home trash that also
  // lies on a listed mount, or a mount point listed twice, is therefore kept once.
  std::set<std::pair<dev_t, ino_t>> seen;
  auto keep = [&](TrashDirs t) {
    struct stat st {};
    if (!t.files.valid() || ::fstat(t.files.get(), &st) != 0) return;
    if (seen.insert({st.st_dev, st.st_ino}).second) out.push_back(std::move(t));
  };
  keep(openHomeTrash(false));
  std::set<std::string> topdirs;
  for (const MountEntry& m : mounts) topdirs.insert(m.mountPoint);
  for (const std::string& topdir : topdirs) {
    UniqueFd top(::open(topdir.c_str(), kDirFlags));
    if (!top.valid()) continue;
    UniqueFd shared(::openat(top.get(), ".Trash", kDirFlags));
    struct stat st {};
    // Both the shared trash and .Trash-$uid of one mount are kept when both exist.
    if (shared.valid() && ::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
      TrashDirs t;
      t.topdir = topdir;
      t.top = ownFolderAt(shared.get(), std::to_string(uid).c_str(), false);
      if (t.top.valid() && openInside(t, false)) keep(std::move(t));
    }
    TrashDirs t;
    t.topdir = topdir;
    t.top = ownFolderAt(top.get(), (".Trash-" + std::to_string(uid)).c_str(), false);
    if (t.top.valid() && openInside(t, false)) keep(std::move(t));
  }
  return out;
}

}  // namespace os::lnx
