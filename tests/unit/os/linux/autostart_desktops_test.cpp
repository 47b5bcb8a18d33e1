// Whether the program starts with the desktop: the user's autostart entry, else the
// system-wide one, as this desktop reads them (real files in a temporary profile).
#include <gtest/gtest.h>

#include "os/linux/parse/desktop_entry.h"
#include "os/linux/start_entry.h"
#include "shell/start_with_system.h"
#include "unit/os/linux/linux_test_support.h"

namespace os::lnx {
namespace {

using linuxtest::TempFolder;
using linuxtest::writeText;

// An enabled entry with an Exec line; cases append their own keys to it, and it also serves as a
// whole system-wide file.
constexpr const char* kOn =
    "[Desktop Entry]\nType=Application\nExec=/opt/q/quorvane --background\n";

// The desktops text is a colon-separated list such as "ubuntu:GNOME", and a match on any name in
// it counts. With no names, OnlyShowIn hides the entry and NotShowIn leaves it shown.
TEST(AutostartDesktops, ShownOnTheDesktopsTheEntryAllows) {
  struct Case {
    const char* lines;
    const char* desktops;
    bool shown;
  } cases[] = {
      {"", "", true},
      {"", "GNOME", true},
      {"OnlyShowIn=KDE;\n", "GNOME", false},
      {"OnlyShowIn=KDE;GNOME;\n", "GNOME", true},
      {"OnlyShowIn=GNOME;\n", "ubuntu:GNOME", true},
      {"OnlyShowIn=GNOME;\n", "", false},
      {"NotShowIn=GNOME;\n", "ubuntu:GNOME", false},
      {"NotShowIn=KDE;\n", "GNOME", true},
      {"NotShowIn=KDE;\n", "", true},
      {"OnlyShowIn=gnome;\n", "GNOME", false},  // names are matched exactly
  };
  for (const auto& c : cases) {
    // The case's keys go after kOn's, so they fall in the same [Desktop Entry] group.
    const DesktopEntry e = parseDesktopEntry(std::string(kOn) + c.lines);
    EXPECT_EQ(shownOnDesktop(e, c.desktops), c.shown) << c.lines << " on " << c.desktops;
  }
}

// The user's file decides whenever it exists. Otherwise the first system folder that holds a file
// decides, even when it hides the entry, as "the first system folder wins" shows.
TEST(AutostartDesktops, TheUsersEntryElseTheFirstSystemOne) {
  struct Case {
    const char* what;
    const char* user;     // nullptr: no file
    const char* system1;  // the first of $XDG_CONFIG_DIRS
    const char* system2;
    const char* desktops;
    bool on;
  } cases[] = {
      {"none anywhere", nullptr, nullptr, nullptr, "GNOME", false},
      {"the user's", kOn, nullptr, nullptr, "GNOME", true},
      {"a system-wide one", nullptr, kOn, nullptr, "GNOME", true},
      {"the second system folder", nullptr, nullptr, kOn, "GNOME", true},
      {"the first system folder wins", nullptr, "[Desktop Entry]\nExec=/q\nHidden=true\n", kOn,
       "GNOME", false},
      {"the user's hides the system's", "[Desktop Entry]\nHidden=true\n", kOn, nullptr, "GNOME",
       false},
      {"the user's turned off", "[Desktop Entry]\nExec=/q\nX-GNOME-Autostart-enabled=false\n", kOn,
       nullptr, "GNOME", false},
      {"without an Exec", "[Desktop Entry]\nType=Application\n", kOn, nullptr, "GNOME", false},
      {"only for another desktop", "[Desktop Entry]\nExec=/q\nOnlyShowIn=KDE;\n", nullptr, nullptr,
       "GNOME", false},
      {"only for this one", "[Desktop Entry]\nExec=/q\nOnlyShowIn=KDE;\n", nullptr, nullptr, "KDE",
       true},
      {"not on this desktop", nullptr, "[Desktop Entry]\nExec=/q\nNotShowIn=XFCE;\n", nullptr,
       "XFCE", false},
  };
  for (const auto& c : cases) {
    // A fresh temporary folder for each case, so one case's files never reach another.
    TempFolder t;
    const std::string user = t / "home/.config/autostart/quorvane.desktop";
    const std::string sys1 = t / "etc/xdg/autostart/quorvane.desktop";
    const std::string sys2 = t / "usr/etc/autostart/quorvane.desktop";
    if (c.user) writeText(user, c.user);
    if (c.system1) writeText(sys1, c.system1);
    if (c.system2) writeText(sys2, c.system2);
    // The user path, the system paths in search order and the current desktops are all the entry
    // is given.
    AutostartEntry entry(user, {sys1, sys2}, c.desktops);
    EXPECT_EQ(shell::startWithSystemOn(&entry), c.on) << c.what;
  }
}

// Turning it off never touches a system file: a system-wide entry is shadowed by the
// user's hidden one, and without one no file is left behind.
TEST(AutostartDesktops, TurnedOffWithOrWithoutASystemWideEntry) {
  // Runs once without a system-wide entry and once with one, because removal leaves a different
  // set of files behind in each.
  for (const bool systemWide : {false, true}) {
    TempFolder t;
    const std::string user = t / "home/.config/autostart/quorvane.desktop";
    const std::string sys = t / "etc/xdg/autostart/quorvane.desktop";
    if (systemWide) writeText(sys, kOn);
    AutostartEntry entry(user, {sys}, "GNOME");
    // Writing with the program's path must turn it on in both runs before the removal is checked.
    ASSERT_TRUE(entry.write("/opt/q/quorvane"));
    ASSERT_TRUE(shell::startWithSystemOn(&entry));
    EXPECT_TRUE(entry.remove()) << systemWide;
    EXPECT_FALSE(shell::startWithSystemOn(&entry)) << systemWide;
    // Without a system file the user's entry is deleted. With one, a hidden user entry stays to
    // shadow it.
    EXPECT_EQ(linuxtest::exists(user), systemWide);
    if (systemWide) {
      EXPECT_EQ(linuxtest::readText(sys), kOn);
    }
    // On again: the user's entry replaces the hidden one.
    ASSERT_TRUE(entry.write("/opt/q/quorvane"));
    EXPECT_TRUE(shell::startWithSystemOn(&entry)) << systemWide;
  }
}

}  // namespace
}  // namespace os::lnx
