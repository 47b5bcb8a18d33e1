/*
 * Drives AppWindows over a fake desktop, registry and manual clock to check how the app, big and
 * widget browser windows are started, found, placed, focused and closed. The fixture hands
 * AppWindows callbacks for the widget-on flag, tray balloons and background jobs. Jobs are only
 * queued, so each test decides by calling runTasks when the waiting and styling they do takes
 * place. Placement checks read the moves and styles the fake desktop recorded. Window presence is
 * set directly in the fake's windows map.
 */
#include "shell/app_windows.h"

#include <gtest/gtest.h>

#include "fakes/fake_desktop.h"
#include "fakes/fake_registry.h"
#include "fakes/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using Key = fakes::FakeRegistry::Key;

// The page address every window is built from; the big window adds "&big=1" and the widget's goes
// through widgetURL.
const std::string kURL = "http://127.0.0.1:49152/?t=0123456789abcdef0123456789abcdef";
// Registry values that the widget's stored left and top are read from and written back to.
const Key kWidgetX{os::RegRoot::CurrentUser, shell::kProgramKey, shell::kWidgetXValue};
const Key kWidgetY{os::RegRoot::CurrentUser, shell::kProgramKey, shell::kWidgetYValue};

struct WindowsRig : ::testing::Test {
  fakes::FakeDesktop desktop;
  fakes::FakeRegistry registry;
  fakes::ManualClock clock;
  bool widgetOn = false;
  std::vector<std::pair<std::string, std::string>> balloons;
  std::vector<std::function<void()>> tasks;  // started jobs, run when the test says
  std::unique_ptr<shell::AppWindows> windows;

  void SetUp() override {
    shell::AppWindowsSetup s;
    s.desktop = &desktop;
    s.registry = &registry;
    s.clock = &clock;
    s.appURL = kURL;
    s.localDataFolder = "/data/Quorvane";
    // The widget-on setting lives in the fixture so tests can preset it and check what AppWindows
    // writes.
    s.widgetOn = [this] { return widgetOn; };
    s.setWidgetOn = [this](bool on) { widgetOn = on; };
    s.balloon = [this](const std::string& t, const std::string& x) { balloons.emplace_back(t, x); };
    // The job's name is ignored; jobs are queued and only run when runTasks is called.
    s.startTask = [this](std::string, std::function<void()> job) { tasks.push_back(std::move(job)); };
    windows = std::make_unique<shell::AppWindows>(std::move(s));
  }

  void runTasks() {
    // Moving the queue out first means jobs that start further jobs queue them for the next
    // runTasks, not this loop; clear puts the moved-from vector back into a known empty state.
    auto jobs = std::move(tasks);
    tasks.clear();
    for (auto& j : jobs) j();
  }
  // First argument of the given recorded program start, which the tests expect to be the --app=
  // page.
  std::string appArg(size_t start) const { return desktop.starts.at(start).args.at(0); }
  // The start's argument that begins with prefix, or "".
  std::string argOf(size_t start, const std::string& prefix) const {
    // rfind at position 0 can only match at the start, so this is a prefix test.
    for (const std::string& a : desktop.starts.at(start).args)
      if (a.rfind(prefix, 0) == 0) return a;
    return "";
  }
};

TEST_F(WindowsRig, AppWindowOpensInTheBrowserAndIsPlacedAndFocused) {
  desktop.willShow(shell::kAppWindowClass);
  windows->openAppWindow();
  ASSERT_EQ(desktop.starts.size(), 1u);
  EXPECT_EQ(desktop.starts[0].exe, desktop.browser);
  EXPECT_EQ(appArg(0), "--app=" + kURL);
  ASSERT_EQ(desktop.moves.size(), 1u);
  const auto& m = desktop.moves[0];
  // The size matches the 470 by 880 passed in --window-size, so nothing is scaled at the fake's
  // default DPI.
  EXPECT_EQ((std::array{m.left, m.top, m.width, m.height}), (std::array{1438, 148, 470, 880}));
  EXPECT_EQ(desktop.focused, std::vector<os::WindowId>{m.w});

  // Opened by this run: a later open brings it forward and starts nothing.
  clock.advance(10s);
  windows->openAppWindow();
  EXPECT_EQ(desktop.starts.size(), 1u);
  EXPECT_EQ(desktop.focused.size(), 2u);
  EXPECT_TRUE(desktop.closed.empty());
}

TEST_F(WindowsRig, WindowThatNeverAppearsIsLeftAlone) {
  // The fake never reports the window within the wait, so nothing can be moved or focused.
  desktop.looksBeforeWindow = 1000;
  windows->openAppWindow();
  EXPECT_EQ(desktop.starts.size(), 1u);
  EXPECT_EQ(desktop.finds, 1 + 40);  // one look before starting, then 40 every 200 ms
  EXPECT_TRUE(desktop.moves.empty());
  EXPECT_TRUE(desktop.focused.empty());
}

TEST_F(WindowsRig, ClickWithinTheGuardIsIgnoredAndAfterItStartsAgain) {
  desktop.looksBeforeWindow = 1000;
  desktop.browser = "";  // no app-mode browser: opens immediately, nothing is waited for
  windows->openAppWindow();
  // 3999 ms is just inside the 4 second guard, so this click is dropped; one more millisecond and
  // the third click opens the page again.
  clock.advance(3999ms);
  windows->openAppWindow();
  EXPECT_EQ(desktop.defaultBrowserURLs.size(), 1u);
  clock.advance(1ms);
  windows->openAppWindow();
  EXPECT_EQ(desktop.defaultBrowserURLs, (std::vector<std::string>{kURL, kURL}));
  EXPECT_TRUE(desktop.starts.empty());
}

TEST_F(WindowsRig, WindowLeftFromAnEarlierRunIsReplaced) {
  // Window 7 exists before this AppWindows has opened anything, so it is not this run's window and
  // must be closed before a new one is started.
  desktop.windows[shell::kAppWindowClass] = 7;  // holds the old run's token
  desktop.willShow(shell::kAppWindowClass);
  windows->openAppWindow();
  EXPECT_EQ(desktop.closed, std::vector<os::WindowId>{7});
  ASSERT_EQ(desktop.starts.size(), 1u);
  ASSERT_EQ(desktop.focused.size(), 1u);
  EXPECT_NE(desktop.focused[0], 7u);
}

// Every window's page goes to the default browser, and nothing is waited for.
void expectDefaultBrowserForAll(WindowsRig& r) {
  r.windows->openAppWindow();
  r.windows->openBigWindow();
  r.windows->openWidget();
  EXPECT_EQ(r.desktop.defaultBrowserURLs,
            (std::vector<std::string>{kURL, kURL + "&big=1", shell::widgetURL(kURL)}));
  EXPECT_TRUE(r.tasks.empty());
  EXPECT_EQ(r.desktop.finds, 3);  // only the looks for an open window
}

TEST_F(WindowsRig, WithoutABrowserPagesOpenInTheDefaultBrowser) {
  desktop.browser = "";
  expectDefaultBrowserForAll(*this);
  EXPECT_TRUE(desktop.starts.empty());
}

TEST_F(WindowsRig, WhenTheBrowserFailsToStartPagesOpenInTheDefaultBrowser) {
  // The browser is known but its start fails; each open falls back to the default browser with the
  // same address.
  desktop.startFails = true;
  expectDefaultBrowserForAll(*this);
}

TEST_F(WindowsRig, BigWindowIsCentredOrBroughtForward) {
  // At 144 DPI sizes scale by 1.5: 1100 by 760 becomes 1650 by 1140, centred in the 3840 by 2100
  // work area at ((3840-1650)/2, (2100-1140)/2) = (1095, 480).
  desktop.windowDpi = 144;
  desktop.work = {0, 0, 3840, 2100};
  desktop.willShow(shell::kBigWindowClass);
  windows->openBigWindow();
  EXPECT_EQ(appArg(0), "--app=" + kURL + "&big=1");
  ASSERT_EQ(desktop.moves.size(), 1u);
  const auto& m = desktop.moves[0];
  EXPECT_EQ((std::array{m.left, m.top, m.width, m.height}), (std::array{1095, 480, 1650, 1140}));
  // The big window already exists, so this only focuses it.
  windows->openBigWindow();
  EXPECT_EQ(desktop.starts.size(), 1u);
  EXPECT_EQ(desktop.focused.size(), 2u);
}

TEST_F(WindowsRig, WidgetOpensAtItsStoredPlaceAndClosingKeepsThePlace) {
  // A negative stored left is used unchanged.
  registry.strings[kWidgetX] = "-1500";
  registry.strings[kWidgetY] = "64";
  desktop.willShow(shell::kWidgetWindowClass);
  windows->openWidget();
  EXPECT_TRUE(widgetOn);
  EXPECT_EQ(argOf(0, "--window-size="), "--window-size=432,140");
  EXPECT_TRUE(desktop.widgetStyles.empty());  // styled by the task that waits for it
  runTasks();
  ASSERT_EQ(desktop.widgetStyles.size(), 1u);
  const auto& st = desktop.widgetStyles[0];
  // At the default DPI the stored place and the 432 by 140 size come back unchanged.
  EXPECT_EQ((std::array{st.left, st.top, st.width, st.height}), (std::array{-1500, 64, 432, 140}));
  EXPECT_TRUE(windows->widgetOpen());

  // Open again: brought to the top, nothing started.
  windows->openWidget();
  EXPECT_EQ(desktop.raised, std::vector<os::WindowId>{st.w});
  EXPECT_EQ(desktop.starts.size(), 1u);

  // The user dragged it; closing stores where it is now.
  desktop.rects[st.w] = {-1400, 90, -968, 230};
  windows->toggleWidget();
  EXPECT_FALSE(widgetOn);
  EXPECT_EQ(desktop.closed, std::vector<os::WindowId>{st.w});
  EXPECT_EQ(registry.strings[kWidgetX], "-1400");
  EXPECT_EQ(registry.strings[kWidgetY], "90");
  EXPECT_FALSE(windows->widgetOpen());
}

TEST_F(WindowsRig, WidgetPlaceIsKeptWhenTheWindowCantBeRead) {
  registry.strings[kWidgetX] = "300";
  registry.strings[kWidgetY] = "200";
  // The widget exists but the fake has no rect for it, so its place can't be read and the stored
  // values must survive the close.
  desktop.windows[shell::kWidgetWindowClass] = 9;
  widgetOn = true;
  windows->closeWidget();
  EXPECT_FALSE(widgetOn);
  EXPECT_EQ(desktop.closed, std::vector<os::WindowId>{9});
  EXPECT_EQ(registry.strings[kWidgetX], "300");
  EXPECT_EQ(registry.strings[kWidgetY], "200");
}

TEST_F(WindowsRig, WidgetWithHalfAStoredPlaceGoesNearTheTopRightCorner) {
  // Only X is stored; without Y the stored place is not used and the widget goes to its default
  // spot near the top right.
  registry.strings[kWidgetX] = "300";
  desktop.windowDpi = 144;
  desktop.willShow(shell::kWidgetWindowClass);
  windows->toggleWidget();
  runTasks();
  ASSERT_EQ(desktop.widgetStyles.size(), 1u);
  const auto& st = desktop.widgetStyles[0];
  // 648 by 210 is 432 by 140 scaled by 1.5 for 144 DPI.
  EXPECT_EQ((std::array{st.left, st.top, st.width, st.height}), (std::array{1920 - 456, 24, 648, 210}));
}

TEST_F(WindowsRig, WidgetGrowsByTheBrowsersNoticeBarSoItsGaugesStayInSight) {
  // The notice bar adds 56 to the unscaled height passed to the browser (140 + 56 = 196), and 56 x
  // 1.5 = 84 to the scaled height used when styling.
  desktop.noticeHeight = 56;
  desktop.windowDpi = 144;
  desktop.willShow(shell::kWidgetWindowClass);
  windows->openWidget();
  EXPECT_EQ(argOf(0, "--window-size="), "--window-size=432,196");
  runTasks();
  ASSERT_EQ(desktop.widgetStyles.size(), 1u);
  EXPECT_EQ(desktop.widgetStyles[0].width, 648);
  EXPECT_EQ(desktop.widgetStyles[0].height, 210 + 84);

  // The app and big windows have room enough for it: their sizes stay.
  desktop.willShow(shell::kAppWindowClass);
  windows->openAppWindow();
  EXPECT_EQ(argOf(1, "--window-size="), "--window-size=470,880");
}

TEST_F(WindowsRig, BigWindowBesideTheAppWindowIsAWindowOfItsOwn) {
  desktop.willShow(shell::kAppWindowClass);
  windows->openAppWindow();
  ASSERT_EQ(desktop.moves.size(), 1u);
  const os::WindowId app = desktop.moves[0].w;

  desktop.willShow(shell::kBigWindowClass);
  windows->openBigWindow();
  // A second start shows the big request did not take the app window for its own.
  ASSERT_EQ(desktop.starts.size(), 2u) << "the app window is not taken for the big one";
  EXPECT_EQ(argOf(1, "--class="), "--class=quorvane-plus-big");
  // Distinct profiles give the big window a browser process, and so a class, of its own.
  EXPECT_NE(argOf(1, "--user-data-dir="), argOf(0, "--user-data-dir="));
  ASSERT_EQ(desktop.moves.size(), 2u);
  EXPECT_NE(desktop.moves[1].w, app);
  EXPECT_EQ((std::array{desktop.moves[1].width, desktop.moves[1].height}), (std::array{1100, 760}));

  // Each is brought forward by its own request.
  windows->openBigWindow();
  windows->openAppWindow();
  EXPECT_EQ(desktop.starts.size(), 2u);
  // Focus order: the app window's first open, the big window's first open, then the two repeat
  // opens in the order they were called.
  EXPECT_EQ(desktop.focused, (std::vector<os::WindowId>{app, desktop.moves[1].w, desktop.moves[1].w, app}));
}

TEST_F(WindowsRig, WidgetReopensAtStartOnlyWhenItWasOn) {
  // The widget was off, so nothing is queued.
  windows->startWidget();
  EXPECT_TRUE(tasks.empty());
  widgetOn = true;
  desktop.willShow(shell::kWidgetWindowClass);
  const auto before = clock.monotonic();
  windows->startWidget();
  ASSERT_EQ(tasks.size(), 1u);
  runTasks();  // waits 1.5 s, opens, and hands the styling to a task of its own
  // The 1.5 s wait runs on the manual clock, so the test checks elapsed monotonic time instead of
  // really waiting.
  EXPECT_GE(clock.monotonic() - before, 1500ms);
  EXPECT_EQ(desktop.starts.size(), 1u);
  // This second run executes the styling job that the first run queued.
  runTasks();
  EXPECT_EQ(desktop.widgetStyles.size(), 1u);
}

TEST_F(WindowsRig, StillHereIsShownOnceWhenTheAppWindowCloses) {
  windows->watchOnce();  // no window yet: nothing to say
  desktop.windows[shell::kAppWindowClass] = 5;
  windows->watchOnce();
  EXPECT_TRUE(balloons.empty());
  desktop.windows.clear();
  // The app window went from present to absent; the first such close in this run shows the
  // balloon.
  windows->watchOnce();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].first, "Still here");
  EXPECT_EQ(balloons[0].second,
            "Quorvane+ keeps working from the icon next to the clock. Click it to open the window again.");
  // Opened and closed again later in the same run: nothing more.
  desktop.windows[shell::kAppWindowClass] = 6;
  windows->watchOnce();
  desktop.windows.clear();
  windows->watchOnce();
  EXPECT_EQ(balloons.size(), 1u);
}

TEST_F(WindowsRig, CloseAllClosesEveryWindow) {
  // Only the three app classes are closed; the "Other" window stays.
  desktop.windows = {{shell::kAppWindowClass, 1}, {shell::kBigWindowClass, 2}, {shell::kWidgetWindowClass, 3}, {"Other", 4}};
  windows->closeAll();
  EXPECT_EQ(desktop.closed, (std::vector<os::WindowId>{1, 2, 3}));
  EXPECT_EQ(desktop.windows.size(), 1u);
}

TEST_F(WindowsRig, AppWindowThatWontCloseIsAskedThreeTimes) {
  desktop.windows[shell::kAppWindowClass] = 1;
  desktop.closeIgnored = true;
  windows->closeAppWindow();
  // Each ignored close is followed by another request, three in all.
  EXPECT_EQ(desktop.closed, (std::vector<os::WindowId>{1, 1, 1}));
}

}  // namespace
