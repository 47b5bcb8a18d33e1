/*
 * Checks the start-with-system helpers over a fake start entry, and the stick watcher over a fake
 * install and a stepping clock. An entry counts as on only when it holds text. Turning it on
 * writes the quoted running program followed by --background. fixStartWithWindows repoints an
 * entry of another copy at this one unless running from a stick. watchStick sleeps in fixed
 * periods and quits once both the program file and its drive are gone; startPortable drops the
 * start entry and starts that watcher when the copy runs from a stick.
 */
#include "shell/start_with_system.h"

#include <gtest/gtest.h>

#include "fakes/fake_start_entry.h"
#include "shell/portable.h"
#include "unit/shell/install_rig.h"

namespace {

TEST(StartWithSystem, OnMeansAnEntryWithText) {
  fakes::FakeStartEntry e;
  EXPECT_FALSE(shell::startWithSystemOn(&e));
  e.entry = "";
  EXPECT_FALSE(shell::startWithSystemOn(&e));
  e.entry = "x";
  EXPECT_TRUE(shell::startWithSystemOn(&e));
  // A null entry store reads as off.
  EXPECT_FALSE(shell::startWithSystemOn(nullptr));
}

TEST(StartWithSystem, SetWritesTheRunningCopyOrRemoves) {
  fakes::FakeStartEntry e;
  EXPECT_TRUE(shell::setStartWithWindows(&e, "C:\\Apps\\Quorvane+.exe", true));
  EXPECT_EQ(e.entry, "\"C:\\Apps\\Quorvane+.exe\" --background");
  EXPECT_TRUE(shell::setStartWithWindows(&e, "C:\\Apps\\Quorvane+.exe", false));
  EXPECT_FALSE(e.entry.has_value());
  // An empty program path can't be written, and the entry stays absent.
  EXPECT_FALSE(shell::setStartWithWindows(&e, "", true)) << "no program to start";
  EXPECT_FALSE(e.entry.has_value());
  // With no store, turning off reports success and turning on reports failure.
  EXPECT_TRUE(shell::setStartWithWindows(nullptr, "x", false));
  EXPECT_FALSE(shell::setStartWithWindows(nullptr, "x", true));
}

TEST(StartWithSystem, AnEntryOfAnotherCopyIsPointedAtThisOne) {
  const std::string exe = "C:\\Users\\Me\\AppData\\Local\\Programs\\Quorvane+\\Quorvane+.exe";
  struct Case {
    const char* what;
    std::optional<std::string> entry;
    bool onStick, ignoreCase;
    bool rewritten;
  } cases[] = {
      {"no entry", std::nullopt, false, true, false},
      {"an empty entry", "", false, true, false},
      {"an older copy elsewhere", "\"C:\\Downloads\\Quorvane+.exe\" --background", false, true, true},
      {"this copy", "\"" + exe + "\" --background", false, true, false},
      {"this copy in other case", "\"C:\\USERS\\me\\appdata\\local\\programs\\quorvane+\\quorvane+.exe\"",
       false, true, false},
      {"other case where case matters", "\"C:\\USERS\\me\\appdata\\local\\programs\\quorvane+\\quorvane+.exe\"",
       false, false, true},
      {"from a stick", "\"C:\\Downloads\\Quorvane+.exe\" --background", true, true, false},
  };
  for (const auto& c : cases) {
    fakes::FakeStartEntry e;
    e.entry = c.entry;
    // ignoreCase decides whether the same path in other case counts as this copy; a copy on a
    // stick never rewrites the entry.
    EXPECT_EQ(shell::fixStartWithWindows(&e, exe, c.onStick, c.ignoreCase), c.rewritten) << c.what;
    if (c.rewritten) {
      EXPECT_EQ(e.entry, "\"" + exe + "\" --background") << c.what;
    } else {
      EXPECT_EQ(e.entry, c.entry) << c.what;
    }
  }
}

// Changes the machine as the watcher sleeps: the n-th sleep runs the step for n.
class StepClock final : public util::Clock {
 public:
  // Called after each sleep with that sleep's count, starting at 1.
  std::function<void(int)> onSleep;
  int sleeps = 0;
  util::WallTime now() const override { return {}; }
  util::MonoTime monotonic() const override { return {}; }
  util::LocalTime local(util::WallTime) const override { return {}; }
  void sleep(util::Millis d) override {
    // The watcher is expected to sleep only in kStickCheckPeriod steps.
    EXPECT_EQ(d, shell::kStickCheckPeriod);
    ++sleeps;
    if (onSleep) onSleep(sleeps);
  }
};

TEST(Portable, TheWatcherQuitsOnceTheFileAndTheDriveAreBothGone) {
  fakes::FakeInstall install;
  const std::string exe = "/media/me/QSTICK/Quorvane+/quorvane";
  install.files[exe] = "p";
  install.presentRoots = {"/media/me/QSTICK"};
  StepClock clock;
  clock.onSleep = [&](int n) {
    if (n == 3) install.files.erase(exe);  // the file alone: a copy replaced, say
    if (n == 5) install.presentRoots.clear();
  };
  int quits = 0;
  // With this clock sleep returns at once, so watchStick runs to its quit on this thread; the file
  // goes at sleep 3 but the drive stays, so it keeps watching until sleep 5.
  shell::watchStick(install, clock, exe, "/media/me/QSTICK", [&] { ++quits; }, util::StopToken());
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(clock.sleeps, 5);

  // Only both gone is a pulled stick.
  install.files["/other/file"] = "p";
  install.presentRoots = {"/there"};
  EXPECT_FALSE(shell::stickPulled(install, "/other/file", "/there"));
  EXPECT_FALSE(shell::stickPulled(install, "/other/file", "/gone"));
  EXPECT_FALSE(shell::stickPulled(install, "/gone/file", "/there"));
  EXPECT_TRUE(shell::stickPulled(install, "/gone/file", "/gone"));
}

TEST(Portable, ACopyOnAStickDropsTheStartEntryAndWatches) {
  installrig::Rig m;
  m.install.rootOf = {{"/media/me/QSTICK", "/media/me/QSTICK"}};
  m.system.types = {{"/media/me/QSTICK", os::DriveRemovable}};
  m.system.exe = "/media/me/QSTICK/Quorvane+/quorvane";
  m.install.files[m.system.exe] = "p";
  m.install.presentRoots = {"/media/me/QSTICK"};
  m.entry.entry = "/home/me/.local/bin/quorvane";
  // A copy on a removable root counts as portable, and its start entry is removed.
  ASSERT_TRUE(shell::startPortable(*m.installer));
  EXPECT_FALSE(m.entry.entry.has_value());
  // Pulled: the watcher (on its own task, on the manual clock) ends the program.
  m.install.pullRoot("/media/me/QSTICK");
  m.install.removeFile(m.system.exe);
  EXPECT_TRUE(m.quitCalled());

  installrig::Rig pc;
  pc.system.exe = "/home/me/quorvane";
  pc.entry.entry = "/home/me/quorvane";
  // A copy not on a stick gives false and leaves the start entry alone.
  EXPECT_FALSE(shell::startPortable(*pc.installer));
  EXPECT_TRUE(pc.entry.entry.has_value());
}

}  // namespace
