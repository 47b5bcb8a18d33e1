// Linux: the temporary folder ($TMPDIR, else /tmp) is shared by every user, so the clean
// counts and removes only regular files this user owns that no process holds open, walks
// through descriptors without following links or entering other mounts, and leaves the
// per-service (systemd-private-*) and X11 socket folders alone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "os/linux/fd.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/user_dirs.h"
#include "os/linux/trash.h"
#include "os/linux/tree_walk.h"
#include "os/linux/xdg.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool leftAlone(const char* name) {
  static const char* const sockets[] = {".X11-unix", ".ICE-unix", ".XIM-unix", ".font-unix",
                                        ".Test-unix"};
  if (util::startsWith(name, "systemd-private-")) return true;
  for (const char* s : sockets)
    if (std::string_view(name) == s) return true;
  return false;
}

// Every file some process holds open, as far as /proc shows it.
std::set<FileId> openFiles() {
  std::set<FileId> open;
  for (const std::string& pid : listDir("/proc")) {
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    const std::string fdDir = "/proc/" + pid + "/fd";
    for (const std::string& fd : listDir(fdDir)) {
      struct stat st {};
      if (::stat((fdDir + "/" + fd).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        open.insert({st.st_dev, st.st_ino});
    }
  }
  return open;
}

// Walks folder calling take(parentFd, name, st) for each file the clean may consider;
// with removeFolders, then removes each emptied subfolder of this user.
template <class Take>
void walkOld(const std::string& folder, int64_t cutoff, Take&& take, bool removeFolders) {
  UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return;
  const uid_t me = ::geteuid();
  TreeVisitor v;
  v.enter = [](int, const char* name, const struct stat&, int depth) {
    return !(depth == 1 && leftAlone(name));
  };
  v.entry = [&](int parent, const char* name, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_uid != me || int64_t(st.st_mtime) >= cutoff) return;
    take(parent, name, st);
  };
  if (removeFolders) {
    // Reached after the folder's contents: the deepest are tried first. Only empty ones
    // go; others stay without notice.
    v.afterFolder = [me](int parent, const char* name) {
      struct stat st {};
      if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
          st.st_uid == me)
        ::unlinkat(parent, name, AT_REMOVEDIR);
    };
  }
  walkTree(root.get(), v);
}

class LinuxCleanupFiles final : public CleanupFiles {
 public:
  std::string tempFolder() override {
    const char* t = std::getenv("TMPDIR");
    std::string folder = t && t[0] == '/' ? t : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }

  std::string downloadsFolder() override {
    const XdgDirs dirs = xdgDirs();
    if (dirs.home.empty()) return {};
    std::string text;
    if (!dirs.configHome.empty() && readText(dirs.configHome + "/user-dirs.dirs", text)) {
      std::string named = userDirOf(text, "XDG_DOWNLOAD_DIR", dirs.home);
      if (!named.empty()) return named;
    }
    return dirs.home + "/Downloads";
  }

  FileTally sizeOlderThan(const std::string& folder, int64_t cutoff) override {
    FileTally t;
    walkOld(
        folder, cutoff,
        [&](int, const char*, const struct stat& st) {
          t.bytes += int64_t(st.st_blocks) * 512;
          ++t.files;
        },
        false);
    return t;
  }

  FileTally removeOlderThan(const std::string& folder, int64_t cutoff) override {
    const std::set<FileId> inUse = openFiles();
    FileTally t;
    walkOld(
        folder, cutoff,
        [&](int parent, const char* name, const struct stat& st) {
          if (inUse.count({st.st_dev, st.st_ino})) return;
          if (::unlinkat(parent, name, 0) != 0) return;
          t.bytes += int64_t(st.st_blocks) * 512;
          ++t.files;
        },
        true);
    return t;
  }

  std::vector<PlainFile> filesIn(const std::string& folder) override {
    std::vector<PlainFile> out;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return out;
    for (const std::string& name : listDir(folder)) {
      struct stat st {};
      if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      out.push_back({name, int64_t(st.st_blocks) * 512, int64_t(st.st_mtime)});
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<CleanupFiles> makeCleanupFiles() { return std::make_unique<LinuxCleanupFiles>(); }

}  // namespace os::lnx
