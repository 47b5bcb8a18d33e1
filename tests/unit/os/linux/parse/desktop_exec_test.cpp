/*
 * Checks how a program path is quoted into a desktop entry's Exec line and how the written entry
 * reads back, then two helpers that pick folders. execArgument quotes one path, programEntryText
 * builds a whole entry from an EntryText, and parseDesktopEntry undoes both layers, so each case
 * is written and then parsed again. userDirFrom reads one key of a user-dirs text against a given
 * home, and stickMountPoints and mountPointHolding choose among MountEntry values.
 */
#include "os/linux/parse/desktop_exec.h"

#include <gtest/gtest.h>

#include "os/linux/parse/desktop_entry.h"
#include "os/linux/parse/stick_mounts.h"

namespace os::lnx {
namespace {

// Quoting puts a backslash before a quote, dollar, backtick or backslash, and the entry's string
// escaping then doubles every backslash and writes a tab as backslash-t, so /tmp/a"b is written as
// "/tmp/a\\"b"; each percent sign is doubled so the launcher sees no field code.
TEST(DesktopExec, EveryPathReadsBackAsItself) {
  struct Case {
    const char* path;
    const char* written;  // as it stands in the file
  } cases[] = {
      {"/home/me/.local/bin/quorvane", R"x("/home/me/.local/bin/quorvane")x"},
      {"/home/my apps/quorvane", R"x("/home/my apps/quorvane")x"},
      {"/tmp/a\"b", R"x("/tmp/a\\"b")x"},
      {"/tmp/$(reboot)", R"x("/tmp/\\$(reboot)")x"},
      {"/tmp/`id`", R"x("/tmp/\\`id\\`")x"},
      {"/tmp/back\\slash", R"x("/tmp/back\\\\slash")x"},
      {"/tmp/100%", R"x("/tmp/100%%")x"},
      {"/tmp/%f; rm -rf ~", R"x("/tmp/%%f; rm -rf ~")x"},
      {"/tmp/tab\there", R"x("/tmp/tab\there")x"},
      {"/tmp/Mädchen ünd 日本", R"x("/tmp/Mädchen ünd 日本")x"},
  };
  for (const auto& c : cases) {
    auto arg = execArgument(c.path);
    ASSERT_TRUE(arg) << c.path;
    EXPECT_EQ(*arg, c.written) << c.path;
    EntryText t;
    t.exe = c.path;
    t.extraArgs = " --background";
    auto text = programEntryText(t);
    ASSERT_TRUE(text) << c.path;
    const DesktopEntry e = parseDesktopEntry(*text);
    EXPECT_EQ(e.type, "Application");
    EXPECT_EQ(e.name, "Quorvane+");
    // The reader undoes the string escapes, then the quoting; "%%" stays for the launcher.
    std::string expected = c.path;
    // Doubles each percent sign as the file does: for /tmp/100% the first find is at 8, the insert
    // gives /tmp/100%%, and the search resumes at 10, past the pair, so the loop ends.
    for (size_t i = expected.find('%'); i != std::string::npos; i = expected.find('%', i + 2))
      expected.insert(i, "%");
    EXPECT_EQ(e.exec, expected) << c.path;
  }
}

TEST(DesktopExec, LineBreaksAndControlCharactersAreRefused) {
  // A newline would end the Exec line and start another key, so a line break or other control
  // character is refused whether it sits in the program path or the icon path.
  for (const char* bad : {"/tmp/a\nExec=/bin/evil", "/tmp/a\rb", "/tmp/bell\a"}) {
    EXPECT_FALSE(execArgument(bad)) << bad;
    EntryText t;
    t.exe = bad;
    EXPECT_FALSE(programEntryText(t)) << bad;
    // A valid program path here, so the refusal can only come from the icon path.
    t.exe = "/ok";
    t.iconPath = bad;
    EXPECT_FALSE(programEntryText(t)) << "an icon path holding " << bad;
  }
}

TEST(DesktopExec, TheEntryCarriesItsKeys) {
  EntryText t;
  t.exe = "/home/me/.local/bin/quorvane";
  t.comment = "Keeps heavy apps fast";
  t.iconPath = "/home/me/.local/share/icons/hicolor/256x256/apps/quorvane.png";
  t.wmClass = "quorvane-plus-big";
  // Keys come in a fixed order; the program path is quoted but the icon path is written bare.
  EXPECT_EQ(*programEntryText(t),
            "[Desktop Entry]\nType=Application\nName=Quorvane+\nComment=Keeps heavy apps fast\n"
            "Exec=\"/home/me/.local/bin/quorvane\"\n"
            "Icon=/home/me/.local/share/icons/hicolor/256x256/apps/quorvane.png\n"
            "Terminal=false\nCategories=Utility;\nStartupWMClass=quorvane-plus-big\n");
  t = {};
  t.exe = "/q";
  t.extraArgs = " --background";
  t.autostart = true;
  const DesktopEntry e = parseDesktopEntry(*programEntryText(t));
  // execLine keeps the quoted path with its extra arguments, unlike exec, and an autostart entry
  // is not marked off.
  EXPECT_EQ(e.execLine, "\"/q\" --background");
  EXPECT_FALSE(e.autostartOff);
}

TEST(DesktopExec, AutostartSwitchesAreRead) {
  EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled=false\n").autostartOff);
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled=true\n").autostartOff);
  EXPECT_TRUE(parseDesktopEntry("[Desktop Entry]\nExec=q\nHidden=true\n").hidden);
  // Hidden is read only inside the [Desktop Entry] group, so the same key under [Other] is
  // ignored.
  EXPECT_FALSE(parseDesktopEntry("[Other]\nHidden=true\n[Desktop Entry]\nExec=q\n").hidden);
}

// A value counts only when double-quoted and either absolute or $HOME/ plus a name; a trailing
// slash is dropped, escaped quotes are undone, and the last definition wins.
TEST(UserDirs, TheDesktopFolderFromUserDirs) {
  struct Case {
    const char* what;
    const char* text;
    const char* folder;
  } cases[] = {
      {"home-relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/me/Desktop"},
      {"translated", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
       "/home/me/Schreibtisch"},
      {"absolute", "XDG_DESKTOP_DIR=\"/data/desk/\"\n", "/data/desk"},
      {"escaped quote", "XDG_DESKTOP_DIR=\"$HOME/my \\\"desk\\\"\"\n", "/home/me/my \"desk\""},
      {"home itself: off", "XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
      {"relative", "XDG_DESKTOP_DIR=\"Desktop\"\n", ""},
      {"unquoted", "XDG_DESKTOP_DIR=$HOME/Desktop\n", ""},
      {"$HOMEX is not $HOME", "XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", ""},
      {"missing", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"the last line counts", "XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "/home/me/B"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(userDirFrom(c.text, "XDG_DESKTOP_DIR", "/home/me"), c.folder) << c.what;
}

MountEntry mountAt(const char* point) {
  MountEntry m;
  m.mountPoint = point;
  return m;
}

// Only mount points strictly below /media or /run/media count, once each in first-seen order.
// mountPointHolding takes the deepest mount that is a whole-component prefix: QSTICKER is not
// under QSTICK, so it falls back to /media, and a relative path matches nothing.
TEST(StickMounts, OnlyMountsUnderTheMediaFolders) {
  const std::vector<MountEntry> mounts = {
      mountAt("/"),          mountAt("/media"),          mountAt("/media/me/QSTICK"),
      mountAt("/mediax/a"),  mountAt("/run/media/me/B"), mountAt("/run/mediafoo/x"),
      mountAt("/home"),      mountAt("/media/me/QSTICK"), mountAt("/run/media"),
      mountAt("/media/C D"),
  };
  EXPECT_EQ(stickMountPoints(mounts),
            (std::vector<std::string>{"/media/me/QSTICK", "/run/media/me/B", "/media/C D"}));
  EXPECT_EQ(mountPointHolding(mounts, "/media/me/QSTICK/Quorvane+/quorvane"), "/media/me/QSTICK");
  EXPECT_EQ(mountPointHolding(mounts, "/media/me/QSTICKER/quorvane"), "/media");
  EXPECT_EQ(mountPointHolding(mounts, "/home/me/quorvane"), "/home");
  EXPECT_EQ(mountPointHolding(mounts, "/usr/bin/x"), "/");
  EXPECT_EQ(mountPointHolding(mounts, "relative/x"), "");
}

}  // namespace
}  // namespace os::lnx
