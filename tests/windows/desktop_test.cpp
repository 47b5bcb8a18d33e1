// The browser's windows as the program handles them, tried on windows of the browser's
// class made here; and starting the browser.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>

#include <atomic>
#include <string>
#include <vector>

#include "os/windows/factory.h"
#include "os/windows/text.h"
#include "support.h"

namespace {

// Windows of this class stand in for the browser's; SetUp registers it with browserLikeProc, and
// findWindow has to match both this class and the exact title.
constexpr wchar_t kBrowserClass[] = L"Chrome_WidgetWin_1";

// Counts the WM_CLOSE messages browserLikeProc has handled since SetUp reset it;
// CloseAsksTheWindow reads it before and after pumping the queue.
std::atomic<int> closeRequests{0};

// Window procedure for both registered classes: it swallows WM_CLOSE so that a close request
// leaves the window alive for TearDown to destroy, and hands every other message to
// DefWindowProcW.
LRESULT CALLBACK browserLikeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    ++closeRequests;
    return 0;  // a request only; the test destroys the window itself
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// Top-level windows titled like the browser's, destroyed at the end.
class BrowserWindows : public testing::Test {
 protected:
  // The window's outer rectangle as left, top, width and height; all -1 when unreadable.
  std::array<int, 4> placeOf(HWND w) {
    // A window moved to 10,20 with size 470x600 reads back as {10, 20, 470, 600}, since width and
    // height come from the rectangle itself.
    auto r = desktop_->windowRect(id(w));
    if (!r) return {-1, -1, -1, -1};
    return {r->left, r->top, r->width(), r->height()};
  }

  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = browserLikeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kBrowserClass;
    // Registration fails when an earlier test in this process already registered the class; the
    // result is ignored, so later tests reuse the first registration.
    RegisterClassExW(&wc);
    // The same structure is reused for a second class with the same procedure, so only the class
    // name sets the look-alike apart from the browser's class.
    wc.lpszClassName = L"SomeOtherWindow";
    RegisterClassExW(&wc);
    // Each test gets a fresh desktop object, and the counter reset keeps close counts from earlier
    // tests out.
    desktop_ = os::win::makeDesktop();
    closeRequests = 0;
  }
  void TearDown() override {
    // Destroys every window that make recorded; for a window a test already destroyed,
    // DestroyWindow just fails.
    for (HWND w : made_) DestroyWindow(w);
  }
  HWND make(const std::wstring& title, const wchar_t* cls = kBrowserClass) {
    // Created without WS_VISIBLE, so every window starts hidden, and WS_OVERLAPPEDWINDOW gives it
    // the caption and frame bits that styleWidget has to strip.
    HWND w = CreateWindowExW(0, cls, title.c_str(), WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Only windows that were really created are remembered, so a failed create is left for the
    // caller's ASSERT_TRUE to report.
    if (w) made_.push_back(w);
    return w;
  }
  // The desktop interface names windows by an integer, which is the HWND's pointer value; 0 stands
  // for no window.
  static os::WindowId id(HWND w) { return os::WindowId(reinterpret_cast<uintptr_t>(w)); }
  // Dispatches every message queued for this thread without waiting, which is how a posted
  // WM_CLOSE reaches browserLikeProc.
  static void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }

  std::unique_ptr<os::Desktop> desktop_;
  // Every window make created, destroyed in TearDown.
  std::vector<HWND> made_;
};

TEST_F(BrowserWindows, FoundByClassAndExactTitle) {
  // Look-alikes first, so that a loose match would find one of them.
  HWND otherClass = make(L"Quorvane+", L"SomeOtherWindow");
  // A trailing ordinary space, which must not match the bare title.
  HWND blank = make(L"Quorvane+ ");
  HWND big = make(L"Quorvane+\u00A0");
  // Starts with the bare title, so a prefix match would find it.
  HWND widget = make(L"Quorvane+ widget");
  HWND app = make(L"Quorvane+");
  ASSERT_TRUE(otherClass && blank && big && widget && app);

  // The exact title picks app out of five windows that share its beginning.
  EXPECT_EQ(desktop_->findWindow({"Quorvane+", "quorvane-plus"}), id(app)) << "the class is X11's alone";
  // The narrow title in the query is compared with the wide titles, and only big carries the extra
  // character.
  EXPECT_EQ(desktop_->findWindow({"Quorvane+\xC2\xA0", ""}), id(big));
  EXPECT_EQ(desktop_->findWindow({"Quorvane+ widget", ""}), id(widget));
  // A beginning shared by every title matches none of them.
  EXPECT_EQ(desktop_->findWindow({"Quorvane", ""}), 0u);
  EXPECT_EQ(desktop_->findWindow({"", ""}), 0u) << "untitled browser windows are not ours";

  // Once the only exact match is gone, none of the look-alikes may be chosen in its place.
  DestroyWindow(app);
  EXPECT_EQ(desktop_->findWindow({"Quorvane+", ""}), 0u);
}

TEST_F(BrowserWindows, MovedWhereAskedAndReadBack) {
  HWND w = make(L"Quorvane+");
  ASSERT_TRUE(w);
  struct Case {
    int left, top, width, height;
  };
  // The second case puts the left edge off screen at -300, and the rectangle must still read back
  // unchanged rather than clamped.
  for (const Case c :
       {Case{10, 20, 470, 600}, Case{-300, 40, 320, 200}, Case{500, 300, 200, 150}}) {
    desktop_->move(id(w), c.left, c.top, c.width, c.height);
    EXPECT_EQ(placeOf(w), (std::array{c.left, c.top, c.width, c.height}));
  }
  // Window id 0 has no rectangle.
  EXPECT_FALSE(desktop_->windowRect(0));
}

TEST_F(BrowserWindows, WidgetLosesItsFrameAndStaysOnTop) {
  HWND w = make(L"Quorvane+ widget");
  ASSERT_TRUE(w);
  // The fresh window must have some of the masked bits, or the later check would pass without
  // styleWidget doing anything.
  ASSERT_NE(GetWindowLongW(w, GWL_STYLE) & 0x00CF0000, 0);
  // Every style bit outside the mask, kept to show that styleWidget touched nothing else;
  // WS_VISIBLE is left out of both sides because styleWidget also shows the window.
  const LONG other = GetWindowLongW(w, GWL_STYLE) & ~0x00CF0000;
  // The position 600,24 and size 432x140 have to read back exactly.
  desktop_->styleWidget(id(w), 600, 24, 432, 140);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  EXPECT_EQ(style & 0x00CF0000, 0) << "caption, system menu, sizing frame and boxes removed";
  EXPECT_EQ(style & ~0x00CF0000 & ~WS_VISIBLE, other & ~WS_VISIBLE) << "nothing else changed";
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_NE(GetForegroundWindow(), w) << "shown without taking the focus";
  EXPECT_EQ(placeOf(w), (std::array{600, 24, 432, 140}));
}

TEST_F(BrowserWindows, RaisedOnTopWithoutMoving) {
  HWND w = make(L"Quorvane+ widget");
  ASSERT_TRUE(w);
  // Moved first, so the test can check that raiseTopmost keeps this exact rectangle.
  desktop_->move(id(w), 50, 60, 300, 120);
  // A new window is not topmost, so the flag seen afterwards comes from raiseTopmost.
  ASSERT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  desktop_->raiseTopmost(id(w));
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(placeOf(w), (std::array{50, 60, 300, 120}));
}

TEST_F(BrowserWindows, FocusRestoresAMinimisedWindow) {
  HWND w = make(L"Quorvane+");
  ASSERT_TRUE(w);
  ShowWindow(w, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(w));
  // focus has to restore the minimised window, not only activate it.
  desktop_->focus(id(w));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w));

  // Made without WS_VISIBLE and never shown, so this case checks that focus also shows a hidden
  // window.
  HWND hidden = make(L"Quorvane+\u00A0");
  ASSERT_TRUE(hidden);
  ASSERT_FALSE(IsWindowVisible(hidden));
  desktop_->focus(id(hidden));
  EXPECT_TRUE(IsWindowVisible(hidden));
  EXPECT_FALSE(IsIconic(hidden));
}

TEST_F(BrowserWindows, CloseAsksTheWindow) {
  HWND w = make(L"Quorvane+");
  ASSERT_TRUE(w);
  // The counter stays at 0 until the message loop runs; that is what tells a posted WM_CLOSE from
  // a sent one.
  desktop_->close(id(w));
  EXPECT_EQ(closeRequests, 0) << "posted, not sent";
  pump();
  EXPECT_EQ(closeRequests, 1);
}

TEST_F(BrowserWindows, ScreenFacts) {
  // The work area has to fit inside the virtual screen that spans all monitors.
  const os::ScreenRect area = desktop_->workArea();
  EXPECT_FALSE(area.empty());
  EXPECT_LE(area.width(), GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_LE(area.height(), GetSystemMetrics(SM_CYVIRTUALSCREEN));
  HWND w = make(L"Quorvane+");
  ASSERT_TRUE(w);
  // A real window's DPI is at least 96.
  EXPECT_GE(desktop_->dpi(id(w)), 96);
  EXPECT_EQ(desktop_->dpi(0), 96) << "no window: the standard 96";
}

// Environment variables set for one test and put back afterwards.
class Environment {
 public:
  // Saves the current value, or its absence, before each change, so set may be called for the same
  // name more than once; an empty value removes the variable instead of setting it empty.
  void set(const wchar_t* name, const std::string& value) {
    wchar_t old[32768];
    // n is 0 for a missing variable, and then nullopt is saved so the destructor deletes the
    // variable again.
    const DWORD n = GetEnvironmentVariableW(name, old, 32768);
    saved_.push_back({name, n ? std::optional<std::wstring>(std::wstring(old, n)) : std::nullopt});
    SetEnvironmentVariableW(name, value.empty() ? nullptr : os::win::u16(value).c_str());
  }
  // Restores in reverse order. When ProgramFiles is set twice, the value saved first, the one from
  // before the test, is written last and wins.
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
  }

 private:
  // Name and prior value, in the order set saw them; nullopt means the variable did not exist.
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

void makeEdgeIn(const std::string& folder) {
  std::string path = folder;
  for (const char* part : {"\\Microsoft", "\\Edge", "\\Application"}) {
    path += part;
    // Errors such as an already existing folder are ignored; if the path could not be made, the
    // assert on CreateFileW catches it.
    CreateDirectoryW(os::win::u16(path).c_str(), nullptr);
  }
  HANDLE h = CreateFileW(os::win::u16(path + "\\msedge.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST(Browser, EdgeIsTheFirstInstalledCopy) {
  wintest::TempDir dir;
  const std::string x86 = dir.path() + "\\pf86", pf = dir.path() + "\\pf",
                    local = dir.path() + "\\local";
  for (const auto& f : {x86, pf, local}) CreateDirectoryW(os::win::u16(f).c_str(), nullptr);
  // The desktop is made before the variables change, so browserPath has to read them again on each
  // call.
  auto desktop = os::win::makeDesktop();
  Environment env;
  env.set(L"ProgramFiles(x86)", x86);
  env.set(L"ProgramFiles", pf);
  env.set(L"LOCALAPPDATA", local);
  // All three folders exist but hold no browser, so the result is empty.
  EXPECT_EQ(desktop->browserPath(), "") << "none installed";

  makeEdgeIn(local);
  // Each copy added here takes over from the earlier ones, which shows the order searched:
  // ProgramFiles(x86), then ProgramFiles, then LOCALAPPDATA.
  EXPECT_EQ(desktop->browserPath(), local + "\\Microsoft\\Edge\\Application\\msedge.exe");
  makeEdgeIn(pf);
  EXPECT_EQ(desktop->browserPath(), pf + "\\Microsoft\\Edge\\Application\\msedge.exe");
  makeEdgeIn(x86);
  EXPECT_EQ(desktop->browserPath(), x86 + "\\Microsoft\\Edge\\Application\\msedge.exe");
  // An empty value unsets the variable, so the x86 copy, though still on disk, is skipped.
  env.set(L"ProgramFiles(x86)", "");
  EXPECT_EQ(desktop->browserPath(), pf + "\\Microsoft\\Edge\\Application\\msedge.exe")
      << "unset: skipped";

  // A folder named msedge.exe is no program.
  wintest::TempDir other;
  CreateDirectoryW(os::win::u16(other.path() + "\\Microsoft").c_str(), nullptr);
  CreateDirectoryW(os::win::u16(other.path() + "\\Microsoft\\Edge").c_str(), nullptr);
  CreateDirectoryW(os::win::u16(other.path() + "\\Microsoft\\Edge\\Application").c_str(), nullptr);
  // The last level is a folder named msedge.exe, not a file.
  CreateDirectoryW(
      os::win::u16(other.path() + "\\Microsoft\\Edge\\Application\\msedge.exe").c_str(), nullptr);
  // With ProgramFiles pointing at the tree that only has folders, and the x86 variable unset, the
  // search falls through to the LOCALAPPDATA copy.
  env.set(L"ProgramFiles", other.path());
  EXPECT_EQ(desktop->browserPath(), local + "\\Microsoft\\Edge\\Application\\msedge.exe");
}

// The whole file, read in 4096-byte pieces until ReadFile reports 0 bytes; empty when the file
// can't be opened.
std::string readFile(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileW(os::win::u16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

TEST(Browser, StartedWithEachArgumentIntact) {
  wintest::TempDir dir;
  const std::string file = dir.path() + "\\args";
  // Characters that need quoting or escaping on a command line: '&', spaces, a trailing backslash,
  // embedded double quotes, and an empty argument.
  const std::vector<std::string> args = {"--app=http://127.0.0.1:8421/?t=ab12&big=1",
                                         "--user-data-dir=C:\\Users\\Ann Lee\\Window\\",
                                         "--window-size=432,140", "say \"hi\"", ""};
  // This test program plays the browser: --child-write-args makes it record each further argument
  // into file.
  std::vector<std::string> all = {"--child-write-args", file};
  all.insert(all.end(), args.begin(), args.end());
  auto desktop = os::win::makeDesktop();
  ASSERT_TRUE(desktop->startBrowser(wintest::selfPath(), all));
  std::string want;
  // Record format is length, colon, argument, newline, so the empty argument becomes "0:" plus a
  // newline and a dropped one would show.
  for (const auto& a : args) want += std::to_string(a.size()) + ":" + a + "\n";
  // The child writes "done" to file.done when it has finished, so the record is read only after
  // that.
  EXPECT_TRUE(wintest::waitFor([&] { return readFile(file + ".done") == "done"; }));
  EXPECT_EQ(readFile(file), want);

  // A missing program and an empty path both report failure.
  EXPECT_FALSE(desktop->startBrowser(dir.path() + "\\missing.exe", {}));
  EXPECT_FALSE(desktop->startBrowser("", {}));
}

}  // namespace
