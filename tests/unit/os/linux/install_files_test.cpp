// The Linux copies and entries on real files in a temporary home.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "os/linux/install.h"
#include "os/linux/parse/desktop_entry.h"
#include "os/linux/start_entry.h"
#include "unit/os/linux/linux_test_support.h"

namespace os::lnx {
namespace {

using linuxtest::readText;
using linuxtest::TempFolder;
using linuxtest::writeText;

XdgDirs dirsIn(const TempFolder& t) {
  XdgDirs d;
  d.home = t / "home";
  d.configHome = t / "home/.config";
  d.dataHome = t / "home/.local/share";
  return d;
}

bool exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

TEST(AutostartEntry, OnOffAndTheProgramItStarts) {
  TempFolder t;
  const std::string file = t / "autostart/quorvane.desktop";
  AutostartEntry entry(file);
  EXPECT_FALSE(entry.command()) << "no file";
  // The path holds a space, so the written Exec value must be quoted. command() still gives back
  // the bare path, and the parsed Exec line shows the quotes and the background flag.
  ASSERT_TRUE(entry.write("/home/me/my apps/quorvane"));
  EXPECT_EQ(entry.command(), "/home/me/my apps/quorvane");
  EXPECT_EQ(parseDesktopEntry(readText(file)).execLine, "\"/home/me/my apps/quorvane\" --background");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Masking with 0077 keeps only the group and other bits, so zero means only the owner has any
  // access to the entry.
  EXPECT_EQ(st.st_mode & 0077, 0u) << "only the user reads it";

  // Each case overwrites the file with a hand-made entry. A hidden or turned-off entry gives
  // nullopt, while an entry that is on but names no program gives an empty string.
  struct Case {
    const char* what;
    const char* text;
    std::optional<std::string> command;
  } cases[] = {
      {"hidden", "[Desktop Entry]\nType=Application\nExec=/q\nHidden=true\n", std::nullopt},
      {"turned off", "[Desktop Entry]\nExec=/q\nX-GNOME-Autostart-enabled=false\n", std::nullopt},
      {"no Exec", "[Desktop Entry]\nType=Application\n", ""},
      {"an empty Exec", "[Desktop Entry]\nExec=\n", ""},
      {"quoted with arguments", "[Desktop Entry]\nExec=\"/opt/Q \\\\$x/quorvane\" --background\n",
       "/opt/Q $x/quorvane"},
  };
  // The same entry object is reused across cases, so command() must reread the file on every call.
  for (const auto& c : cases) {
    writeText(file, c.text);
    EXPECT_EQ(entry.command(), c.command) << c.what;
  }
  EXPECT_TRUE(entry.remove());
  EXPECT_FALSE(exists(file));
  // A second remove with no file left still reports success, since no entry is the state that was
  // asked for.
  EXPECT_TRUE(entry.remove()) << "none left is what was asked";
  // A newline in the path would split the one-line Exec key, so write refuses it and leaves no
  // file behind.
  EXPECT_FALSE(entry.write("/tmp/a\nb")) << "a line break can't be written";
  EXPECT_FALSE(exists(file));
}

TEST(LinuxInstall, FlushedCopyAndReplacingRename) {
  TempFolder t;
  LinuxInstall install("/", dirsIn(t));
  // With the folders from dirsIn, the install folder is home/.local/bin under the temporary
  // folder.
  EXPECT_EQ(install.installDir(), t / "home/.local/bin");
  // The source is 3u << 20 = 3,145,728 bytes of 'x' followed by "end", so a copy that stopped
  // early or lost the tail fails the comparison.
  writeText(t / "src", std::string(3u << 20, 'x') + "end");
  // makeFolders, copyFlushed and replace report success as an empty string and failure as error
  // text.
  ASSERT_EQ(install.makeFolders(t / "a/b/c"), "");
  EXPECT_EQ(install.copyFlushed(t / "src", t / "a/b/c/quorvane.new"), "");
  EXPECT_EQ(readText(t / "a/b/c/quorvane.new"), readText(t / "src"));
  struct stat st {};
  ASSERT_EQ(::stat((t / "a/b/c/quorvane.new").c_str(), &st), 0);
  // Masking with 0777 drops the file-type bits. The copy must come out as 0755 whatever mode the
  // source has.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  writeText(t / "a/b/c/quorvane", "old");
  // replace renames the .new copy over the old file, so the target then holds the new bytes and
  // the .new name is gone.
  EXPECT_EQ(install.replace(t / "a/b/c/quorvane.new", t / "a/b/c/quorvane"), "");
  EXPECT_EQ(readText(t / "a/b/c/quorvane"), readText(t / "src"));
  EXPECT_FALSE(exists(t / "a/b/c/quorvane.new"));

  // A link planted at the target is replaced, not written through.
  writeText(t / "victim", "keep");
  // planted.new is a symlink to victim. copyFlushed must replace the link itself, so victim still
  // reads "keep" afterwards.
  ASSERT_EQ(::symlink((t / "victim").c_str(), (t / "planted.new").c_str()), 0);
  EXPECT_EQ(install.copyFlushed(t / "src", t / "planted.new"), "");
  EXPECT_EQ(readText(t / "victim"), "keep");

  // A missing source gives the system's error text and leaves no partial target.
  EXPECT_EQ(install.copyFlushed(t / "missing", t / "x.new"), "No such file or directory");
  EXPECT_FALSE(exists(t / "x.new"));
  writeText(t / "file", "f");
  // A regular file in the middle of the path means the subfolder can't be made, so some error text
  // must come back.
  EXPECT_NE(install.makeFolders(t / "file/sub"), "");
  EXPECT_NE(install.replace(t / "missing", t / "x"), "");
}

TEST(LinuxInstall, ShortcutsInTheMenuAndOnAnExistingDesktop) {
  TempFolder t;
  const XdgDirs d = dirsIn(t);
  LinuxInstall install("/", d);
  // No user-dirs.dirs and no ~/Desktop: the menu only; no desktop folder is made.
  install.makeShortcuts("/home/me/.local/bin/quorvane", "PNGBYTES", "quorvane-plus-big");
  // The menu entry lands in the applications folder under dataHome.
  const std::string menu = t / "home/.local/share/applications/quorvane.desktop";
  const DesktopEntry e = parseDesktopEntry(readText(menu));
  EXPECT_EQ(e.exec, "/home/me/.local/bin/quorvane");
  // The icon bytes are written to iconPath, and the entry's Icon key points there.
  EXPECT_EQ(e.icon, install.iconPath());
  EXPECT_EQ(readText(install.iconPath()), "PNGBYTES");
  // Searching with a newline on both sides matches the whole key line, not a prefix of a longer
  // value.
  EXPECT_NE(readText(menu).find("\nStartupWMClass=quorvane-plus-big\n"), std::string::npos);
  EXPECT_FALSE(exists(t / "home/Desktop"));

  // The desktop folder user-dirs.dirs names, when it exists.
  writeText(t / "home/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  install.makeShortcuts("/home/me/.local/bin/quorvane", "PNGBYTES", "quorvane-plus-big");
  // A desktop folder named by user-dirs.dirs is used only when it already exists; makeShortcuts
  // never creates it.
  EXPECT_FALSE(exists(t / "home/Schreibtisch")) << "none made";
  ::mkdir((t / "home/Schreibtisch").c_str(), 0755);
  install.makeShortcuts("/home/me/.local/bin/quorvane", "PNGBYTES", "quorvane-plus-big");
  // The desktop shortcut has exactly the same content as the menu entry.
  EXPECT_EQ(readText(t / "home/Schreibtisch/quorvane.desktop"), readText(menu));
  struct stat st {};
  ASSERT_EQ(::stat((t / "home/Schreibtisch/quorvane.desktop").c_str(), &st), 0);
  // S_IXUSR is the owner's execute bit, which the desktop copy must have.
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "a launcher the desktop may start";

  // A path no entry can hold writes none.
  ::unlink(menu.c_str());
  // The menu entry was removed first, so its absence after this call proves nothing was written
  // for a path holding a newline.
  install.makeShortcuts("/tmp/a\nb", "PNGBYTES", "quorvane-plus-big");
  EXPECT_FALSE(exists(menu));
}

}  // namespace
}  // namespace os::lnx
