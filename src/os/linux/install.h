#pragma once
// Linux: the copy in ~/.local/bin, sticks mounted under /media or /run/media, and the
// desktop entries of the applications menu and the desktop folder.
#include <memory>
#include <string>

#include "os/install.h"
#include "os/linux/mount_table.h"
#include "os/linux/parse/xdg_dirs.h"

namespace os::lnx {

class LinuxInstall final : public Install {
 public:
  // root holds proc/ (tests pass a fixture tree); dirs are the user's XDG folders.
  LinuxInstall(std::string root, XdgDirs dirs);

  std::string programFileName() override { return "quorvane"; }
  std::string installDir() override;
  bool driveLetters() override { return false; }
  std::string driveRootOf(const std::string& path) override;
  std::vector<std::string> stickRoots() override;
  bool rootPresent(const std::string& root) override;
  bool fileExists(const std::string& path) override;
  std::string makeFolders(const std::string& path) override;
  std::string copyFlushed(const std::string& from, const std::string& to) override;
  std::string replace(const std::string& from, const std::string& to) override;
  void removeFile(const std::string& path) override;
  void makeShortcuts(const std::string& exePath, std::string_view iconPng,
                     const std::string& windowClass) override;

  // Where makeShortcuts puts the entries (the desktop's only when that folder exists).
  std::string menuEntryPath() const;
  std::string desktopEntryPath() const;  // empty when the desktop folder is off or missing
  std::string iconPath() const;

 private:
  std::string root_;
  XdgDirs dirs_;
  MountTable mounts_;
};

std::unique_ptr<Install> makeInstall();

}  // namespace os::lnx
