#pragma once
// Where the program's own copies go and how they are made: the folder of the copy on this
// PC, the removable drives a copy can go to, a flushed copy and a replacing rename, and
// the shortcuts that start the installed copy.
#include <string>
#include <string_view>
#include <vector>

namespace os {

class Install {
 public:
  virtual ~Install() = default;
  // The program's file name in a copy: "Quorvane+.exe", "quorvane".
  virtual std::string programFileName() = 0;
  // The folder of the copy on this PC (%LOCALAPPDATA%\Programs\Quorvane+, ~/.local/bin);
  // empty when the system doesn't say where that is.
  virtual std::string installDir() = 0;
  // True where drives are letters ("E:\") and paths compare without regard to case;
  // false where a drive is a mount point and case matters.
  virtual bool driveLetters() = 0;
  // The root of the drive holding path: "E:\" (upper case), or the mount point that
  // holds it; empty when there is none.
  virtual std::string driveRootOf(const std::string& path) = 0;
  // Drives that may be USB sticks, in order: every drive letter's root in use (Windows),
  // every mount point under /media or /run/media (Linux).
  virtual std::vector<std::string> stickRoots() = 0;
  // The drive is still there: its root folder exists (Windows), it is still mounted (Linux).
  virtual bool rootPresent(const std::string& root) = 0;
  virtual bool fileExists(const std::string& path) = 0;
  // Creates the folder with all missing parents. Empty, or why it failed.
  virtual std::string makeFolders(const std::string& path) = 0;
  // Copies from into a new file at to (an old one is truncated), every byte flushed to
  // the disk, runnable where that is a mode. Empty, or why it failed; then to is removed.
  virtual std::string copyFlushed(const std::string& from, const std::string& to) = 0;
  // Renames from over to in one step, durable on the disk. Empty, or why it failed.
  virtual std::string replace(const std::string& from, const std::string& to) = 0;
  virtual void removeFile(const std::string& path) = 0;
  // The two shortcuts that start the installed copy: the Start menu (the applications
  // menu) and the desktop. iconPng is the program's icon where the system needs a file
  // of it; windowClass the class of the program's main window, where docks group
  // windows under a shortcut by it. Failures are ignored.
  virtual void makeShortcuts(const std::string& exePath, std::string_view iconPng,
                             const std::string& windowClass) = 0;
};

}  // namespace os
