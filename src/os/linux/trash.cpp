// Linux: the freedesktop Trash. An item goes to the home trash when it lies on the same
// mount as the user's data folder, else to its mount's $topdir/.Trash/$uid or
// $topdir/.Trash-$uid. Its ".trashinfo" is made first (O_EXCL, so two moves never share a
// name), then the item is renamed in; a move that cannot rename fails, never copying or
// deleting instead.
#include "os/linux/trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os/linux/file_read.h"
#include "os/linux/parse/trash_info.h"
#include "os/linux/trash_places.h"
#include "os/linux/tree_walk.h"
#include "os/linux/xdg.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

// Upper bound on the numbered names tried for one item. When all of them are taken, the move fails
// instead of trying further.
constexpr int kMostNameTries = 10000;

// Reads the open folder's path back from procfs, so the recorded path has its links resolved.
// Empty when the link cannot be read.
std::string realFolder(int fd) {
  return readLinkAt(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str());
}

std::string nowForTrash() {
  const time_t t = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&t, &local);
  // struct tm counts years from 1900 and months from 0, so tm_mon 11 becomes month 12.
  return trashDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec);
}

// Resumes after short writes and retries writes interrupted by a signal. A zero-byte write counts
// as failure. fsync puts the info file on disk before the item is renamed in.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return ::fsync(fd) == 0;
}

// Allocated bytes of an entry and, for a folder, of everything under it.
int64_t allocatedBytes(int dirfd, const char* name, const struct stat& st) {
  // st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks are 4096
  // bytes.
  int64_t bytes = int64_t(st.st_blocks) * 512;
  if (!S_ISDIR(st.st_mode)) return bytes;
  // When the folder cannot be opened, only its own blocks are counted.
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return bytes;
  TreeVisitor v;
  v.enter = [&](int, const char*, const struct stat& s, int) {
    bytes += int64_t(s.st_blocks) * 512;
    return true;
  };
  v.entry = [&](int, const char*, const struct stat& s) { bytes += int64_t(s.st_blocks) * 512; };
  walkTree(fd.get(), v);
  return bytes;
}

// Deletes one entry of an open folder for good, a folder with all it holds. Links are
// removed themselves, never followed. True when it is gone.
bool removeForGood(int dirfd, const char* name) {
  struct stat st {};
  // An entry that is already gone counts as removed; any other stat failure gives false.
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name, 0) == 0;
  UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) {
    TreeVisitor v;
    // Inside the walk, non-folders are unlinked and each folder is removed once it has been
    // walked. Errors here are ignored, and the final rmdir decides the result.
    v.entry = [](int parent, const char* n, const struct stat&) { ::unlinkat(parent, n, 0); };
    v.afterFolder = [](int parent, const char* n) { ::unlinkat(parent, n, AT_REMOVEDIR); };
    walkTree(fd.get(), v);
  }
  // This succeeds only when the folder is empty by now. Anything that could not be deleted leaves
  // it in place and gives false.
  return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0;
}

std::vector<std::string> namesIn(int dirfd) {
  std::vector<std::string> names;
  // Reopening through "." gives fdopendir a descriptor of its own, so closedir leaves the caller's
  // descriptor open.
  UniqueFd again(::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!again.valid()) return names;
  DIR* d = ::fdopendir(again.release());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

class LinuxTrash final : public Trash {
 public:
  explicit LinuxTrash(std::function<std::vector<MountEntry>()> mounts) : mounts_(std::move(mounts)) {}

  bool moveToTrash(const std::vector<std::string>& paths) override {
    bool all = true;
    // moveOne comes first in the &&, so every path is tried even after a failure. An empty list
    // gives true.
    for (const std::string& p : paths) all = moveOne(p) && all;
    return all;
  }

  TrashFigures figures() override {
    TrashFigures f;
    for (const TrashDirs& t : openAllTrashes(::geteuid(), mounts_())) {
      for (const std::string& name : namesIn(t.files.get())) {
        struct stat st {};
        // Entries that vanish between the listing and the stat are skipped, not counted.
        if (::fstatat(t.files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++f.items;
        f.bytes += allocatedBytes(t.files.get(), name.c_str(), st);
      }
    }
    return f;
  }

  // Per trash, this deletes every item in files, then each non-folder in info, then directorysizes
  // at the trash's top. Only failures in files make the result false.
  bool empty() override {
    bool ok = true;
    for (const TrashDirs& t : openAllTrashes(::geteuid(), mounts_())) {
      for (const std::string& name : namesIn(t.files.get()))
        ok = removeForGood(t.files.get(), name.c_str()) && ok;
      for (const std::string& name : namesIn(t.info.get())) {
        struct stat st {};
        if (::fstatat(t.info.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode))
          ::unlinkat(t.info.get(), name.c_str(), 0);
      }
      ::unlinkat(t.top.get(), "directorysizes", 0);
    }
    return ok;
  }

  ProtectedPlaces protectedPlaces() override {
    ProtectedPlaces p;
    p.trees = {"/bin", "/boot", "/dev", "/etc", "/proc", "/run",
               "/sbin", "/snap", "/sys", "/usr", "/var"};
    // Every root entry starting with "lib" is also treated as a tree, such as lib64 or lib32.
    for (const std::string& name : listDir("/"))
      if (util::startsWith(name, "lib")) p.trees.push_back("/" + name);
    const XdgDirs dirs = xdgDirs();
    p.selves.push_back("/");
    if (!dirs.home.empty()) {
      p.selves.push_back(dirs.home);
      p.selves.push_back(dirs.home + "/.config");
      p.selves.push_back(dirs.home + "/.local");
    }
    std::string text;
    if (readText("/proc/self/mountinfo", text))
      for (const MountEntry& m : parseMountInfo(text)) p.selves.push_back(m.mountPoint);
    // The header line of /proc/swaps does not start with '/', so it is skipped. A path is the
    // first field, up to the first space or tab.
    if (readText("/proc/swaps", text))
      for (const std::string& line : util::split(text, '\n'))
        if (!line.empty() && line[0] == '/')
          p.selves.push_back(decodeMountField(line.substr(0, line.find_first_of(" \t"))));
    return p;
  }

  // Only the parent's links are resolved; the last component stays as given, so a link is named
  // itself. A path without '/' gives none.
  std::optional<std::string> resolveParent(const std::string& path) override {
    if (path == "/") return path;
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return std::nullopt;
    const std::string parent = cut == 0 ? "/" : path.substr(0, cut);
    char buf[PATH_MAX];
    if (!::realpath(parent.c_str(), buf)) return std::nullopt;
    std::string out = buf;
    // Keeps root from producing "//x": "/x" becomes "/x".
    if (out != "/") out += "/";
    return out + path.substr(cut + 1);
  }

 private:
  // Called on each use, so mounts that change after construction are seen.
  std::function<std::vector<MountEntry>()> mounts_;

  bool moveOne(const std::string& path) {
    const size_t cut = path.rfind('/');
    // A path that is relative or has a trailing slash, and so an empty name, is refused.
    if (path.empty() || path[0] != '/' || cut == std::string::npos) return false;
    const std::string name = path.substr(cut + 1);
    if (name.empty() || name == "." || name == "..") return false;
    // The stat, the real path and the rename all go through this one parent descriptor.
    UniqueFd parent(::open(cut == 0 ? "/" : path.substr(0, cut).c_str(),
                           O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!parent.valid() || ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    std::string folder = realFolder(parent.get());
    if (folder.empty()) return false;
    const std::string real = (folder == "/" ? "" : folder) + "/" + name;

    const std::vector<MountEntry> mounts = mounts_();
    const std::string itemMount = mountPointOf(mounts, real);
    const std::string dataHome = xdgDirs().dataHome;
    // Items on the data folder's own mount go to the home trash and nowhere else.
    bool homeMount = false;
    if (!dataHome.empty()) {
      char buf[PATH_MAX];
      // The data folder may not exist yet: its nearest existing folder tells the mount.
      std::string probe = dataHome;
      while (!probe.empty() && !::realpath(probe.c_str(), buf)) probe.resize(probe.rfind('/'));
      // Example: a missing "/home/u/.local/share" is cut to "/home/u/.local", then "/home/u",
      // until realpath succeeds. The item is on the home mount when both mount points match.
      homeMount = !probe.empty() && mountPointOf(mounts, buf) == itemMount;
    }
    TrashDirs trash;
    if (homeMount) trash = openHomeTrash(true);
    else if (!itemMount.empty()) trash = openTopdirTrash(itemMount, ::geteuid(), true);
    if (!trash.top.valid()) return false;
    const std::string recorded = trash.topdir.empty() ? real : pathForTrash(real, trash.topdir);
    const std::string info = trashInfoText(recorded, nowForTrash());
    // Each try uses the name trashedName gives for n. Its info file is created exclusively first,
    // so a name taken by another move's info file gives EEXIST and the next n is tried.
    for (int n = 1; n <= kMostNameTries; ++n) {
      const std::string trashed = trashedName(name, n);
      const std::string infoName = trashed + ".trashinfo";
      UniqueFd fd(::openat(trash.info.get(), infoName.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!fd.valid()) {
        if (errno == EEXIST) continue;
        return false;
      }
      // A partly written info file is removed, so no record is left without an item.
      if (!writeAll(fd.get(), info)) {
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        return false;
      }
      // The info file is closed before the rename, so it is complete when the item appears.
      fd.reset();
      // RENAME_NOREPLACE refuses a name already used in files, giving EEXIST, so the next name is
      // tried. Any other error, such as EXDEV across devices, ends the move.
      if (::renameat2(parent.get(), name.c_str(), trash.files.get(), trashed.c_str(),
                      RENAME_NOREPLACE) == 0)
        return true;
      // errno is saved before unlinkat can overwrite it.
      const int why = errno;
      ::unlinkat(trash.info.get(), infoName.c_str(), 0);
      if (why != EEXIST) return false;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Trash> makeTrash(std::function<std::vector<MountEntry>()> mounts) {
  return std::make_unique<LinuxTrash>(std::move(mounts));
}

// The program's default: mounts are read from mountinfo each time they are needed.
std::unique_ptr<Trash> makeTrash() { return makeTrash(trashableMounts); }

}  // namespace os::lnx
