#include "os/windows/control_window.h"

#include <future>

#include "os/windows/late_bound.h"

namespace os::win {

namespace {

// An elevated copy would otherwise never hear from a copy without administrator
// rights: Windows drops most messages sent up in integrity level unless allowed.
void allowFromLowerIntegrity(HWND hwnd) {
  using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  static const auto filter = lateBound<Filter>(L"user32.dll", "ChangeWindowMessageFilterEx");
  if (!filter) return;
  constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
  filter(hwnd, kShowMessage, kAllow, nullptr);
  filter(hwnd, WM_ENDSESSION, kAllow, nullptr);
}

}  // namespace

ControlWindow::ControlWindow(ControlHandlers handlers) : handlers_(std::move(handlers)) {}

ControlWindow::~ControlWindow() {
  if (!thread_.joinable()) return;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

HWND ControlWindow::create() {
  HINSTANCE self = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &ControlWindow::windowProc;
  wc.hInstance = self;
  wc.lpszClassName = kControlWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  // A hidden top-level window rather than a message-only one: FindWindowW, and
  // Windows' end-of-session messages, reach only top-level windows.
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kControlWindowClass, L"Quorvane+", WS_OVERLAPPED, 0, 0,
                           0, 0, nullptr, nullptr, self, this);
  if (h) allowFromLowerIntegrity(h);
  return h;
}

bool ControlWindow::start() {
  if (thread_.joinable()) return hwnd_ != nullptr;
  std::promise<HWND> made;
  auto ready = made.get_future();
  try {
    thread_ = std::thread([this, &made] {
      threadId_ = GetCurrentThreadId();
      HWND h = create();
      // Gives this thread its message queue before anyone can post to it.
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      made.set_value(h);
      if (!h) return;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      DestroyWindow(h);
    });
  } catch (...) {
    return false;
  }
  hwnd_ = ready.get();
  if (!hwnd_) {
    thread_.join();
    return false;
  }
  return true;
}

LRESULT CALLBACK ControlWindow::windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<ControlWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->handle(hwnd, msg, wParam, lParam);
}

LRESULT ControlWindow::handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kShowMessage:
      if (handlers_.show) handlers_.show();
      return 0;
    case WM_ENDSESSION:
      // wParam 0 means the session is not ending after all.
      if (wParam != 0 && handlers_.endSession) handlers_.endSession();
      return 0;
    case WM_CLOSE:
      // Sent by "taskkill" without /F: a request to end, like SIGTERM elsewhere. The
      // window itself stays; it goes only when this object does.
      if (handlers_.quit) handlers_.quit();
      return 0;
    case WM_DESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace os::win
