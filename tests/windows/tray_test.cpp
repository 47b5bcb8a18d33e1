// The icon next to the clock on the one hidden window of the process: the window itself,
// the shell accepting the icon, its clicks and menu, and sharing the window with the
// single-instance channel.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/manual_clock.h"
#include "os/windows/control_window.h"
#include "os/windows/factory.h"
#include "os/windows/run_hidden.h"
#include "os/windows/tray_icon.h"
#include "support.h"

namespace {

using os::win::ControlWindow;
using os::win::kControlWindowClass;
using wintest::runSelf;
using wintest::waitFor;

int windowsOfOurClass() {
  int n = 0;
  EnumWindows(
      [](HWND w, LPARAM count) -> BOOL {
        wchar_t cls[64];
        if (GetClassNameW(w, cls, 64) && std::wstring(cls) == kControlWindowClass)
          ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

// Whether the shell holds an icon of this window: only an existing one can be changed.
bool shellHasIcon(HWND w) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = w;
  nid.uID = os::win::kTrayIconId;
  nid.uFlags = NIF_TIP;
  wcscpy(nid.szTip, L"probe");
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

// A tray icon on a window of its own, taken out of the shell again at the end.
struct IconOnWindow {
  std::shared_ptr<ControlWindow> window = ControlWindow::shared();
  os::win::TrayIcon icon;
  IconOnWindow() {
    icon.loadIcons(false);
    if (window) icon.attach(window->hwnd());
  }
  ~IconOnWindow() { icon.remove(); }
};

TEST(TrayWindow, HiddenWindowOfTheProgramsClassAndTitle) {
  ASSERT_EQ(windowsOfOurClass(), 0) << "a window is left over from another test";
  auto window = ControlWindow::shared();
  ASSERT_TRUE(window);
  HWND w = window->hwnd();
  EXPECT_EQ(FindWindowW(kControlWindowClass, nullptr), w);
  wchar_t text[64] = {};
  GetWindowTextW(w, text, 64);
  EXPECT_STREQ(text, L"Quorvane");
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(GetAncestor(w, GA_PARENT), GetDesktopWindow()) << "top level, where FindWindowW looks";

  EXPECT_EQ(ControlWindow::shared(), window) << "one window per process";
  EXPECT_EQ(windowsOfOurClass(), 1);
  window.reset();
  EXPECT_EQ(FindWindowW(kControlWindowClass, nullptr), nullptr) << "gone with its last holder";
}

TEST(TrayIcon, TheShellTakesTheIconAndItsChanges) {
  IconOnWindow t;
  ASSERT_TRUE(t.window);
  if (!t.icon.add())
    GTEST_SKIP() << "this display has no notification area (Shell_NotifyIconW refused NIM_ADD)";
  EXPECT_EQ(sizeof(NOTIFYICONDATAW), 976u);
  EXPECT_TRUE(shellHasIcon(t.window->hwnd()));
  EXPECT_TRUE(t.icon.update(true, "Quorvane+ \xE2\x80\x93 Boosting Blender"));
  EXPECT_TRUE(t.icon.update(false, std::string(300, 'x'))) << "a long tooltip is cut, not refused";
  EXPECT_TRUE(t.icon.balloon(std::string(100, 'T'), std::string(400, 'x')));
  EXPECT_TRUE(t.icon.remove());
  EXPECT_FALSE(shellHasIcon(t.window->hwnd()));
  EXPECT_FALSE(t.icon.update(true, "gone")) << "nothing to change once removed";
}

TEST(TrayIcon, ALongTooltipStillAdds) {
  IconOnWindow t;
  ASSERT_TRUE(t.window);
  t.icon.update(false,
                "Quorvane+ \xE2\x80\x93 " + std::string(200, 'n'));  // before the icon exists
  if (!t.icon.add()) GTEST_SKIP() << "this display has no notification area";
  EXPECT_TRUE(shellHasIcon(t.window->hwnd()));
}

TEST(TrayIcon, NothingReachesTheShellWithoutAWindow) {
  os::win::TrayIcon icon;
  icon.loadIcons(false);
  EXPECT_FALSE(icon.add());
  EXPECT_FALSE(icon.update(true, "x"));
  EXPECT_FALSE(icon.balloon("t", "x"));
  EXPECT_FALSE(icon.remove());
}

TEST(TrayIcon, AddingIsRetriedThirtyTimesTwoSecondsApart) {
  os::win::TrayIcon icon;  // no window: every try fails
  fakes::ManualClock clock;
  const auto start = clock.monotonic();
  EXPECT_FALSE(icon.addWithRetries(clock));
  EXPECT_EQ(clock.sleeps(), 29);
  EXPECT_EQ(clock.monotonic() - start, std::chrono::seconds(58));

  IconOnWindow t;
  ASSERT_TRUE(t.window);
  fakes::ManualClock clock2;
  if (!t.icon.addWithRetries(clock2, 1)) GTEST_SKIP() << "this display has no notification area";
  EXPECT_EQ(clock2.sleeps(), 0) << "no wait once the shell took it";
}

struct Calls {
  std::atomic<int> open{0}, sessionEnd{0}, menu{0}, show{0}, controlEnd{0};
  std::mutex mu;
  std::vector<int> commands;
  int commandCount() {
    std::lock_guard l(mu);
    return int(commands.size());
  }
};

os::TrayCallbacks countingCallbacks(Calls& c, std::vector<os::MenuItem> items = {}) {
  os::TrayCallbacks cb;
  cb.open = [&c] { ++c.open; };
  cb.sessionEnd = [&c] { ++c.sessionEnd; };
  cb.menu = [&c, items] {
    ++c.menu;
    return items;
  };
  cb.command = [&c](int id) {
    std::lock_guard l(c.mu);
    c.commands.push_back(id);
  };
  return cb;
}

TEST(Tray, ClicksAndRequestsReachTheCallbacks) {
  Calls calls;
  auto tray = os::win::makeTray(util::systemClock());
  tray->run(countingCallbacks(calls), {});
  HWND w = FindWindowW(kControlWindowClass, nullptr);
  ASSERT_TRUE(w);

  PostMessageW(w, os::win::kTrayCallbackMessage, os::win::kTrayIconId, WM_LBUTTONUP);
  EXPECT_TRUE(waitFor([&] { return calls.open == 1; }));
  // Other mouse messages are no clicks; the show request that follows proves they were read.
  PostMessageW(w, os::win::kTrayCallbackMessage, os::win::kTrayIconId, WM_MOUSEMOVE);
  PostMessageW(w, os::win::kTrayCallbackMessage, os::win::kTrayIconId, WM_LBUTTONDOWN);
  PostMessageW(w, os::win::kShowMessage, 0, 0);
  EXPECT_TRUE(waitFor([&] { return calls.open == 2; }));

  // A second copy of the program asks from another process.
  EXPECT_EQ(runSelf({"--child-send-show"}).output, "sent");
  EXPECT_TRUE(waitFor([&] { return calls.open == 3; }));

  PostMessageW(w, WM_ENDSESSION, 0, 0);  // the session goes on after all
  PostMessageW(w, WM_ENDSESSION, 1, 0);
  EXPECT_TRUE(waitFor([&] { return calls.sessionEnd == 1; }));
  EXPECT_EQ(calls.open, 3);
  EXPECT_EQ(calls.menu, 0);
}

TEST(Tray, IconComesBackWhenExplorerRestarts) {
  Calls calls;
  auto tray = os::win::makeTray(util::systemClock());
  tray->run(countingCallbacks(calls), {});
  HWND w = FindWindowW(kControlWindowClass, nullptr);
  ASSERT_TRUE(w);
  if (!waitFor([&] { return shellHasIcon(w); }, std::chrono::seconds(10)))
    GTEST_SKIP() << "this display has no notification area";

  // A restarted Explorer knows no icons; it announces itself to every top-level window.
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = w;
  nid.uID = os::win::kTrayIconId;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  ASSERT_FALSE(shellHasIcon(w));
  PostMessageW(w, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(waitFor([&] { return shellHasIcon(w); }));

  auto keep = ControlWindow::shared();  // the window outlives the tray here
  tray.reset();
  EXPECT_FALSE(shellHasIcon(w)) << "the icon goes with the tray";
}

TEST(Tray, RightClickShowsTheMenuAndHandsOnTheChoice) {
  Calls calls;
  const std::vector<os::MenuItem> items = {{1, "Open Quorvane+", false, false, false},
                                           {0, "", false, true, false},
                                           {3, "Autopilot", true, false, false}};
  auto tray = os::win::makeTray(util::systemClock());
  tray->run(countingCallbacks(calls, items), {});
  HWND w = FindWindowW(kControlWindowClass, nullptr);
  ASSERT_TRUE(w);

  PostMessageW(w, os::win::kTrayCallbackMessage, os::win::kTrayIconId, WM_RBUTTONUP);
  HWND popup = nullptr;
  if (!waitFor([&] { return (popup = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(popup); },
               std::chrono::seconds(10)))
    GTEST_SKIP() << "no pop-up menu window appeared";
  EXPECT_EQ(calls.menu, 1);
  // The keyboard picks the first entry, as a user would with the arrow and Enter keys.
  PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(waitFor([&] { return calls.commandCount() == 1; }));
  {
    std::lock_guard l(calls.mu);
    EXPECT_EQ(calls.commands, std::vector<int>{1});
  }
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(popup); }));

  // Dismissed without a choice: no command.
  PostMessageW(w, os::win::kTrayCallbackMessage, os::win::kTrayIconId, WM_RBUTTONUP);
  ASSERT_TRUE(
      waitFor([&] { return (popup = FindWindowW(L"#32768", nullptr)) && IsWindowVisible(popup); }));
  EXPECT_EQ(calls.menu, 2);
  PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(popup); }));
  // The menu loop has ended once the window answers again.
  PostMessageW(w, os::win::kShowMessage, 0, 0);
  EXPECT_TRUE(waitFor([&] { return calls.open == 1; }));
  EXPECT_EQ(calls.commandCount(), 1);
}

TEST(Tray, SharesTheWindowWithTheSingleInstanceChannel) {
  Calls calls;
  auto instance = os::win::makeInstance();
  os::ControlHandlers control;
  control.show = [&calls] { ++calls.show; };
  control.endSession = [&calls] { ++calls.controlEnd; };
  ASSERT_TRUE(instance->serveControl(control));
  auto tray = os::win::makeTray(util::systemClock());
  tray->run(countingCallbacks(calls), {});
  EXPECT_EQ(windowsOfOurClass(), 1);
  HWND w = FindWindowW(kControlWindowClass, nullptr);
  ASSERT_TRUE(w);

  // Both could answer these; each is answered once, by the channel.
  EXPECT_TRUE(instance->sendShow());
  EXPECT_TRUE(instance->sendEndSession());
  EXPECT_TRUE(waitFor([&] { return calls.show == 1 && calls.controlEnd == 1; }));
  PostMessageW(w, os::win::kTrayCallbackMessage, os::win::kTrayIconId, WM_LBUTTONUP);
  EXPECT_TRUE(waitFor([&] { return calls.open == 1; }));
  EXPECT_EQ(calls.sessionEnd, 0);

  // Without the channel the tray answers them, on the same window.
  instance.reset();
  EXPECT_EQ(FindWindowW(kControlWindowClass, nullptr), w);
  EXPECT_EQ(runSelf({"--child-send-show"}).output, "sent");
  EXPECT_TRUE(waitFor([&] { return calls.open == 2; }));
  PostMessageW(w, WM_ENDSESSION, 1, 0);
  EXPECT_TRUE(waitFor([&] { return calls.sessionEnd == 1; }));
  EXPECT_EQ(calls.show, 1);

  tray.reset();
  EXPECT_EQ(FindWindowW(kControlWindowClass, nullptr), nullptr);
}

}  // namespace
