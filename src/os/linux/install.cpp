// Linux: placing the program's copies and its desktop entries.
#include "os/linux/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "os/basics.h"
#include "os/linux/errno_text.h"
#include "os/linux/fd.h"
#include "os/linux/file_read.h"
#include "os/linux/parse/desktop_exec.h"
#include "os/linux/parse/stick_mounts.h"
#include "os/linux/sys_files.h"
#include "os/linux/xdg.h"
#include "util/paths.h"

namespace os::lnx {

namespace {

// Places the program's copy, its icon and its desktop entries for the current user. Mount
// questions go to a MountTable read from root's proc/self/mountinfo, and each call takes a fresh
// snapshot with current(). copyFlushed writes a new, synced copy at a target, and replace then
// moves a file over another. makeShortcuts writes the icon first, then the menu and desktop
// entries, each through placeFile's temporary-file replacement. Every path comes from the XDG
// folders and is empty when the folder it needs is unknown, which the callers treat as "skip".
bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& path) {
  return util::pathText(util::fsPath(path).parent_path());
}

// Writes a small file in one replacing step, its folder made first.
bool placeFile(const std::string& path, std::string_view bytes, mode_t mode) {
  std::error_code ec;
  // The error is ignored on purpose: a folder that could not be made shows up as a failed write.
  std::filesystem::create_directories(util::fsPath(parentOf(path)), ec);
  // The temporary sits beside the target in the same folder, and the callback sets the mode on
  // that temporary.
  const std::string temp = path + ".tmp";
  return replaceFileContents(path, temp, bytes, [&] { ::chmod(temp.c_str(), mode); });
}

}  // namespace

LinuxInstall::LinuxInstall(std::string root, XdgDirs dirs)
    : root_(std::move(root)),
      dirs_(std::move(dirs)),
      mounts_(underRoot(root_, "proc/self/mountinfo")) {}

std::string LinuxInstall::installDir() {
  return dirs_.home.empty() ? std::string() : dirs_.home + "/.local/bin";
}

std::string LinuxInstall::driveRootOf(const std::string& path) {
  const Mounts m = mounts_.current();
  return mountPointHolding(entriesOf(m), path);
}

std::vector<std::string> LinuxInstall::stickRoots() {
  const Mounts m = mounts_.current();
  return stickMountPoints(entriesOf(m));
}

bool LinuxInstall::rootPresent(const std::string& root) {
  const Mounts m = mounts_.current();
  return findMountAt(entriesOf(m), root) != nullptr;
}

bool LinuxInstall::fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string LinuxInstall::makeFolders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(util::fsPath(path), ec);
  if (ec) return errnoText(ec.value());
  // An existing path that is not a folder is reported as ENOTDIR, whether or not
  // create_directories flagged it.
  return isFolder(path) ? std::string() : errnoText(ENOTDIR);
}

std::string LinuxInstall::copyFlushed(const std::string& from, const std::string& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return errnoText(errno);
  // A link planted at the target is replaced, never written through.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return errnoText(errno);
  // O_EXCL and O_NOFOLLOW make the open fail if anything reappeared at the name after the unlink,
  // instead of writing into it. The 0700 mode is narrowed by the umask and widened again by
  // fchmod.
  UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!out.valid()) return errnoText(errno);
  // Closes first, then removes the partial copy, so a failed copy leaves nothing at the target.
  auto fail = [&](int err) {
    out.reset();
    ::unlink(to.c_str());
    return errnoText(err);
  };
  std::string buf(1u << 20, '\0');
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of each 1 MiB chunk is written until all
    // of it is done.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buf.data() + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      done += w;
    }
  }
  // The umask may have taken bits away: the copy is a program its owner runs.
  if (::fchmod(out.get(), 0755) != 0) return fail(errno);
  // Syncing before close means the copy is on disk before anyone replaces the program with it.
  if (::fsync(out.get()) != 0) return fail(errno);
  // close can report a write failure that was held back until then, so the copy is removed in that
  // case too.
  if (::close(out.release()) != 0) {
    int err = errno;
    ::unlink(to.c_str());
    return errnoText(err);
  }
  return {};
}

std::string LinuxInstall::replace(const std::string& from, const std::string& to) {
  if (!replaceFile(from, to)) return errnoText(errno);
  return {};
}

void LinuxInstall::removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::string LinuxInstall::menuEntryPath() const {
  return dirs_.dataHome.empty() ? std::string() : dirs_.dataHome + "/applications/quorvane.desktop";
}

std::string LinuxInstall::desktopEntryPath() const {
  if (dirs_.home.empty()) return {};
  std::string text;
  std::string folder;
  // Without a readable user-dirs.dirs the folder falls back to ~/Desktop. A readable file may
  // still yield an empty folder, which then gives no desktop entry.
  if (!dirs_.configHome.empty() && readText(dirs_.configHome + "/user-dirs.dirs", text))
    folder = userDirFrom(text, "XDG_DESKTOP_DIR", dirs_.home);
  else
    folder = dirs_.home + "/Desktop";
  // The user's folder only: none is made.
  if (folder.empty() || !isFolder(folder)) return {};
  return folder + "/quorvane.desktop";
}

std::string LinuxInstall::iconPath() const {
  return dirs_.dataHome.empty() ? std::string()
                                : dirs_.dataHome + "/icons/hicolor/256x256/apps/quorvane.png";
}

void LinuxInstall::makeShortcuts(const std::string& exePath, std::string_view iconPng,
                                 const std::string& windowClass) {
  EntryText t;
  t.exe = exePath;
  t.comment = "Keeps heavy apps fast";
  t.wmClass = windowClass;
  const std::string icon = iconPath();
  // The entry names the icon only when the icon file was actually written.
  if (!icon.empty() && !iconPng.empty() && placeFile(icon, iconPng, 0644)) t.iconPath = icon;
  auto text = programEntryText(t);
  if (!text) return;  // a path no desktop entry can hold
  if (std::string menu = menuEntryPath(); !menu.empty()) placeFile(menu, *text, 0644);
  // Desktops start a launcher on the desktop only when it may be run.
  if (std::string desk = desktopEntryPath(); !desk.empty()) placeFile(desk, *text, 0755);
}

std::unique_ptr<Install> makeInstall() { return std::make_unique<LinuxInstall>("/", xdgDirs()); }

}  // namespace os::lnx
