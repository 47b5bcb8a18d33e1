// The browser's app windows: Microsoft Edge started with the program's pages, and its
// windows found by class and title, placed, styled and closed.
#include <windows.h>

#include "os/windows/factory.h"
#include "os/windows/handle.h"
#include "os/windows/late_bound.h"
#include "os/windows/parse/browser_launch.h"
#include "os/windows/shell_exec.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "util/tasks.h"

namespace os::win {

namespace {

// Every Chromium-family browser window, Edge's included, is of this class.
constexpr wchar_t kBrowserWindowClass[] = L"Chrome_WidgetWin_1";
constexpr LONG kFrameStyles =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;         // 0x00CF0000
constexpr UINT kWidgetPlacement = SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW;  // 0x70
constexpr UINT kRaiseOnly = SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW;                  // 0x43
constexpr int kDefaultDpi = 96;

static_assert(kFrameStyles == 0x00CF0000 && kWidgetPlacement == 0x70 && kRaiseOnly == 0x43);

HWND hwndOf(WindowId w) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(w)); }

class WinDesktop final : public Desktop {
 public:
  std::string browserPath() override {
    for (const std::string& path : edgeCandidates(
             envText(L"ProgramFiles(x86)"), envText(L"ProgramFiles"), envText(L"LOCALAPPDATA")))
      if (isFile(path)) return path;
    return {};
  }

  bool startBrowser(const std::string& exe, const std::vector<std::string>& args) override {
    if (exe.empty()) return false;
    const std::wstring app = u16(exe);
    std::wstring line = u16(browserCommandLine(exe, args));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // Named as the program to run, so the command line's first word is never searched.
    if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
      return false;
    CloseHandle(pi.hThread);
    auto process = std::make_shared<UniqueHandle>(pi.hProcess);
    util::startTask("browser", [process] { WaitForSingleObject(process->get(), INFINITE); });
    return true;
  }

  int browserNoticeHeight() override { return 0; }

  void openInDefaultBrowser(const std::string& url) override {
    if (isWebAddress(url)) shellOpen(url);
  }

  // Edge keeps the page's title; every Edge window has the same class.
  WindowId findWindow(const WindowName& name) override {
    // An empty title would match the browser's many untitled helper windows.
    if (name.title.empty()) return 0;
    return static_cast<WindowId>(
        reinterpret_cast<uintptr_t>(FindWindowW(kBrowserWindowClass, u16(name.title).c_str())));
  }

  void focus(WindowId w) override {
    HWND h = hwndOf(w);
    ShowWindow(h, IsIconic(h) ? SW_RESTORE : SW_SHOW);
    BringWindowToTop(h);
    SetForegroundWindow(h);
  }

  ScreenRect workArea() override {
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return {};
    return {r.left, r.top, r.right, r.bottom};
  }

  int dpi(WindowId w) override {
    using Fn = UINT(WINAPI*)(HWND);
    static const auto getDpi = lateBound<Fn>(L"user32.dll", "GetDpiForWindow");
    if (!getDpi) return kDefaultDpi;
    const UINT d = getDpi(hwndOf(w));
    return d == 0 ? kDefaultDpi : int(d);
  }

  void move(WindowId w, int left, int top, int width, int height) override {
    SetWindowPos(hwndOf(w), nullptr, left, top, width, height, SWP_NOZORDER);
  }

  void styleWidget(WindowId w, int left, int top, int width, int height) override {
    HWND h = hwndOf(w);
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    SetWindowLongW(h, GWL_STYLE, style & ~kFrameStyles);
    SetWindowPos(h, HWND_TOPMOST, left, top, width, height, kWidgetPlacement);
  }

  void raiseTopmost(WindowId w) override {
    SetWindowPos(hwndOf(w), HWND_TOPMOST, 0, 0, 0, 0, kRaiseOnly);
  }

  std::optional<ScreenRect> windowRect(WindowId w) override {
    RECT r{};
    if (!GetWindowRect(hwndOf(w), &r)) return std::nullopt;
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  }

  void close(WindowId w) override { PostMessageW(hwndOf(w), WM_CLOSE, 0, 0); }
};

}  // namespace

std::unique_ptr<Desktop> makeDesktop() { return std::make_unique<WinDesktop>(); }

}  // namespace os::win
