// Actions on the program and on the applications it shows: closing an application,
// restarting elevated, quitting, the system's settings pages and revealing a file.
#include "api/app_actions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "api/file_actions.h"
#include "fakes/fake_desktop.h"
#include "fakes/fake_programs.h"
#include "fakes/fake_registry.h"
#include "fakes/manual_clock.h"
#include "shell/app_windows.h"
#include "fakes/fake_shell.h"
#include "unit/app/app_rig.h"
#include "util/paths.h"

namespace {

using util::json;

// Turns Autopilot off so ticks start no boost on their own, and hands the fake shell and fake
// programs to the platform through reset. The raw pointers are kept only to read what each fake
// recorded. The server is pointed at the rig's app, and a quit only counts up instead of ending
// the test process.
class AppActionsTest : public ::testing::Test {
 protected:
  AppActionsTest() {
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    shell = new fakes::FakeShell;
    programs = new fakes::FakePrograms;
    ts.platform.shell.reset(shell);
    ts.platform.programs.reset(programs);
    ts.server.app = rig.a.get();
    ts.server.quit = [this] { quits++; };
  }
  api::ActionReply act(const json& body) { return api::action(ts.server, body); }
  // Waits for tasks the action started (generously; they run at once).
  bool quitCalled() {
    // Polls up to 2000 times at 5 ms, about 10 s, then gives up, so a quit that never comes fails
    // the test instead of hanging it.
    for (int i = 0; i < 2000 && quits == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return quits > 0;
  }

  apprig::AppRig rig;
  apitest::TestServer ts;
  fakes::FakeShell* shell;
  fakes::FakePrograms* programs;
  // Atomic because the quit callback can run on a task thread other than the test's.
  std::atomic<int> quits{0};
};

// Builds the line the fake programs log for a close request: "run", the program, then each
// argument after a space. On non-Windows, pid 30 gives "run kill -TERM 30".
std::string closeLine(uint32_t pid) {
  os::ProgramCall c = os::closeRequest(pid);
  std::string line = "run " + c.program;
  for (const auto& a : c.args) line += " " + a;
  return line;
}

// Windows uses taskkill without /F, and other systems send SIGTERM rather than SIGKILL, so the
// application can still handle the request itself.
TEST(CloseRequest, AsksAsAUserWouldNeverForced) {
  const os::ProgramCall c = os::closeRequest(4321);
#ifdef _WIN32
  EXPECT_EQ(c.program, "taskkill");
  EXPECT_EQ(c.args, (std::vector<std::string>{"/PID", "4321"}));
#else
  EXPECT_EQ(c.program, "kill");
  EXPECT_EQ(c.args, (std::vector<std::string>{"-TERM", "4321"}));
#endif
}

// Processes 30 and 32 share the key chrome.exe and are asked in that order; notepad's process 31
// gets no request.
TEST_F(AppActionsTest, CloseAsksEveryProcessOfTheAppInGroupOrder) {
  rig.start(30, "chrome.exe");
  rig.start(31, "notepad.exe");
  rig.start(32, "chrome.exe", 900);
  rig.tick();
  auto r = act({{"action", "app.close"}, {"key", "chrome.exe"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(programs->calls(2), (std::vector<std::string>{closeLine(30), closeLine(32)}));
}

TEST_F(AppActionsTest, CloseOfAnAppThatIsGoneFails) {
  rig.start(30, "chrome.exe");
  rig.tick();
  // Keys that must match nothing: another app, a case change (matching is case-sensitive), empty,
  // null, the pid as a number, a 1 MiB string and the name with a trailing NUL byte. Each gets the
  // same failure text.
  for (json key : {json("firefox.exe"), json("Chrome.exe"), json(""), json(nullptr), json(30),
                   json(std::string(1 << 20, 'c')), json(std::string("chrome.exe\0", 11))}) {
    auto r = act({{"action", "app.close"}, {"key", key}});
    EXPECT_FALSE(r.ok) << key.dump().substr(0, 40);
    EXPECT_EQ(r.message, "That app isn't running any more.");
  }
  // A process without a name is never closed through the missing key.
  rig.start(40, "");
  rig.tick();
  auto r = act({{"action", "app.close"}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(programs->calls().empty());
}

// With the prompt refused, one elevated launch is tried, the reply fails and the program keeps
// running. Once the prompt is accepted, the reply succeeds and a quit follows so that the elevated
// copy takes over.
TEST_F(AppActionsTest, RestartElevatedWhereTheSystemCan) {
  programs->elevatedAccepted = false;
  auto r = api::restartElevated(ts.server, true);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Windows didn't allow it (the prompt was cancelled).");
  EXPECT_EQ(programs->calls(), (std::vector<std::string>{"elevated-nowait /opt/quorvane/quorvane --elevated"}));
  EXPECT_EQ(quits, 0) << "the program keeps running";

  programs->elevatedAccepted = true;
  r = api::restartElevated(ts.server, true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_TRUE(quitCalled()) << "this copy makes way for the elevated one";
}

// Passing false refuses before any launch. On non-Windows builds the app.restartAdmin action gives
// the same refusal through kNoElevatedRestart.
TEST_F(AppActionsTest, RestartElevatedIsRefusedOnLinux) {
  auto r = api::restartElevated(ts.server, false);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message,
            "Restarting as administrator isn't available on Linux – run Quorvane+ with the rights "
            "it needs instead.");
  EXPECT_TRUE(programs->calls().empty());
#ifndef _WIN32
  r = act({{"action", "app.restartAdmin"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, api::kNoElevatedRestart);
  EXPECT_TRUE(programs->calls().empty()) << "no pkexec prompt";
#endif
  EXPECT_EQ(quits, 0);
}

TEST_F(AppActionsTest, QuitEndsTheProgramAfterTheReply) {
  auto r = act({{"action", "app.quit"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_TRUE(quitCalled());
}

// Each allowed page opens once and is logged as "settings <page>". Near misses are refused
// silently: a case change, a trailing space, another scheme, empty, null, a number, an array, a
// NUL suffix or 1 MiB. They still reply ok with no message and open nothing.
TEST_F(AppActionsTest, OnlyTheFiveSettingsPagesOpen) {
  const char* allowed[] = {"ms-settings:display-advancedgraphics", "ms-settings:gaming-gamemode",
                           "ms-settings:powersleep", "ms-settings:storagesense",
                           "ms-settings:windowsdefender"};
  std::vector<std::string> want;
  for (const char* page : allowed) {
    auto r = act({{"action", "app.openSettings"}, {"page", page}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "");
    want.push_back(std::string("settings ") + page);
  }
  EXPECT_EQ(shell->calls(), want);

  for (json page : {json("ms-settings:privacy"), json("MS-SETTINGS:powersleep"),
                    json("ms-settings:powersleep "), json("https://example.com"), json(""),
                    json(nullptr), json(7), json({"ms-settings:powersleep"}),
                    json(std::string("ms-settings:powersleep\0", 23)), json(std::string(1 << 20, 'x'))}) {
    auto r = act({{"action", "app.openSettings"}, {"page", page}});
    EXPECT_TRUE(r.ok) << page.dump().substr(0, 40);
    EXPECT_EQ(r.message, "");
  }
  EXPECT_EQ(shell->calls(), want) << "nothing else opened";
}

// The window actions reach the browser windows on a task and answer at once.
TEST_F(AppActionsTest, WindowActionsOpenAndCloseTheBrowserWindows) {
  fakes::FakeDesktop desktop;
  fakes::FakeRegistry registry;
  fakes::ManualClock clock;
  std::atomic<bool> widgetOn{true};
  shell::AppWindowsSetup setup;
  setup.desktop = &desktop;
  setup.registry = &registry;
  setup.clock = &clock;
  setup.appURL = "http://127.0.0.1:1/?t=abc";
  setup.widgetOn = [&] { return widgetOn.load(); };
  setup.setWidgetOn = [&](bool on) { widgetOn = on; };
  // Runs each job on the calling thread at once, so the waits below normally pass at their first
  // check.
  setup.startTask = [](std::string, std::function<void()> job) { job(); };
  shell::AppWindows windows(setup);
  ts.server.windows = &windows;
  // Same bound as quitCalled: about 10 s of 5 ms polls.
  auto waitFor = [](auto done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };

  desktop.browser = "";  // pages open in the default browser, so nothing waits for a window
  // The big window adds "&big=1" after the app URL's existing query.
  EXPECT_TRUE(act({{"action", "app.bigWindow"}}).ok);
  EXPECT_TRUE(waitFor([&] {
    return desktop.openedInDefaultBrowser() == std::vector<std::string>{"http://127.0.0.1:1/?t=abc&big=1"};
  }));
  // widgetClose switches the widget off through setWidgetOn, and toggleWidget switches it back on.
  EXPECT_TRUE(act({{"action", "app.widgetClose"}}).ok);
  EXPECT_TRUE(waitFor([&] { return !widgetOn; }));
  EXPECT_TRUE(act({{"action", "app.toggleWidget"}}).ok);
  EXPECT_TRUE(waitFor([&] { return widgetOn.load(); }));
  // With no windows object the action still answers ok and does nothing.
  ts.server.windows = nullptr;
  EXPECT_TRUE(act({{"action", "app.bigWindow"}}).ok) << "no windows: nothing to do";
}

// Builds files/a/b and files/a/report.txt under a temporary folder for the reveal cases.
class RevealTest : public AppActionsTest {
 protected:
  RevealTest() {
    root = std::filesystem::path(folder.str()) / "files";
    std::filesystem::create_directories(root / "a" / "b");
    std::ofstream(root / "a" / "report.txt") << "x";
  }
  // Joins without normalising, so "." and ".." stay in the text sent to the action.
  std::string at(const std::string& rel) { return util::pathText(root / rel); }
  // How the system writes the path once "." and ".." are taken out.
  std::string normal(const std::string& rel) { return util::pathText((root / rel).lexically_normal()); }
  settings_samples::TempFolder folder;
  std::filesystem::path root;
};

// Every case replies ok with no message; only an existing path adds "reveal <normalised path>" to
// the shell's log. Missing files, a missing middle folder outside Windows, a climb far above the
// root, empty text, a NUL suffix, 1 MiB, a leading dash and both server-share forms show nothing.
TEST_F(RevealTest, AnExistingPathIsShownAbsoluteAndNormalised) {
  struct Case {
    std::string path;
    std::string shown;  // "" when nothing is shown
  } cases[] = {
      {at("a/report.txt"), normal("a/report.txt")},
      {at("a/b/../report.txt"), normal("a/report.txt")},
      {at("a/./b"), normal("a/b")},
      {at("a/missing.txt"), ""},
#ifdef _WIN32
      // Windows takes ".." out before it looks: the path exists there.
      {at("a/missing/../report.txt"), normal("a/report.txt")},
#else
      {at("a/missing/../report.txt"), ""},
#endif
      {at("a/b/../../../../../../../../no-such-folder-here"), ""},
      {"", ""},
      {at("a/report.txt") + std::string("\0.exe", 5), ""},
      {std::string(1 << 20, 'a'), ""},
      {"-rf", ""},
      {"\\\\server\\share\\x", ""},
      {"//server/share/x", ""},
  };
  std::vector<std::string> want;
  for (const auto& c : cases) {
    auto r = act({{"action", "file.reveal"}, {"path", c.path}});
    EXPECT_TRUE(r.ok) << c.path.substr(0, 60);
    EXPECT_EQ(r.message, "");
    if (!c.shown.empty()) want.push_back("reveal " + c.shown);
    // Comparing the whole log after each case shows exactly which case added a line.
    EXPECT_EQ(shell->calls(), want) << c.path.substr(0, 60);
  }
}

// Null, number, boolean, array and object paths, and a missing path, all answer ok and reveal
// nothing.
TEST_F(RevealTest, WrongTypedPathsShowNothing) {
  for (json path : {json(nullptr), json(1), json(true), json::array({at("a")}), json::object()}) {
    auto r = act({{"action", "file.reveal"}, {"path", path}});
    EXPECT_TRUE(r.ok);
  }
  EXPECT_TRUE(act({{"action", "file.reveal"}}).ok);
  EXPECT_TRUE(shell->calls().empty());
}

// Moves the working folder into a temporary folder where each relative name exists, yet
// revealablePath still refuses them all. The absolute form of the same file comes back unchanged.
TEST(RevealablePath, OnlyAnAbsolutePathIsShownNeverOneReadAgainstTheWorkingFolder) {
  settings_samples::TempFolder folder;
  const std::filesystem::path dir(folder.str());
  std::ofstream(dir / "-rf") << "x";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // Each of these exists in the working folder and names it or a file in it.
  for (const char* relative : {".", "-rf", "./-rf", "../", "a/../-rf"})
    EXPECT_EQ(api::revealablePath(relative), std::nullopt) << relative;
  // EXPECT_EQ does not abort the test, so this restore always runs and later tests keep the
  // original working folder.
  std::filesystem::current_path(before);
  EXPECT_EQ(api::revealablePath(util::pathText(dir / "-rf")), util::pathText(dir / "-rf"));
}

}  // namespace
