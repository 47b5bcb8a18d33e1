#include "os/windows/control_window.h"

#include <future>

#include "os/windows/late_bound.h"
#include "util/tasks.h"

namespace os::win {

namespace {

// An elevated copy would otherwise never hear from a copy without administrator
// rights, nor from a restarted Explorer: Windows drops most messages sent up in
// integrity level unless allowed.
void allowFromLowerIntegrity(HWND hwnd, UINT taskbarCreated) {
  using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  static const auto filter = lateBound<Filter>(L"user32.dll", "ChangeWindowMessageFilterEx");
  if (!filter) return;
  constexpr DWORD kAllow = 1;  // MSGFLT_ALLOW
  if (taskbarCreated) filter(hwnd, taskbarCreated, kAllow, nullptr);
  filter(hwnd, kShowMessage, kAllow, nullptr);
  filter(hwnd, WM_ENDSESSION, kAllow, nullptr);
}

void onTask(const char* name, std::function<void()> fn) {
  if (fn) util::startTask(name, std::move(fn));
}

}  // namespace

std::shared_ptr<ControlWindow> ControlWindow::shared() {
  static std::mutex mu;
  static std::weak_ptr<ControlWindow> current;
  std::lock_guard lock(mu);
  if (auto w = current.lock()) return w;
  std::shared_ptr<ControlWindow> w(new ControlWindow());
  if (!w->start()) return nullptr;
  current = w;
  return w;
}

ControlWindow::~ControlWindow() {
  if (!thread_.joinable()) return;
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else
    thread_.join();
}

void ControlWindow::setControlHandlers(ControlHandlers handlers) {
  std::lock_guard lock(mu_);
  control_ = std::move(handlers);
  postHeldRequests();
}

void ControlWindow::setTrayHooks(TrayHooks hooks) {
  std::lock_guard lock(mu_);
  tray_ = std::move(hooks);
  postHeldRequests();
}

// Held requests go back into the window's queue once someone answers them, so that they
// run on the window's thread like any other.
void ControlWindow::postHeldRequests() {
  if (heldShow_ && (control_.show || tray_.open)) {
    heldShow_ = false;
    PostMessageW(hwnd_, kShowMessage, 0, 0);
  }
  if (heldEndSession_ && (control_.endSession || tray_.sessionEnd)) {
    heldEndSession_ = false;
    PostMessageW(hwnd_, WM_ENDSESSION, 1, 0);
  }
}

HWND ControlWindow::create() {
  HINSTANCE self = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &ControlWindow::windowProc;
  wc.hInstance = self;
  wc.lpszClassName = kControlWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  // Known before the window exists, so that no early announcement is missed.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // A hidden top-level window rather than a message-only one: FindWindowW, and
  // Windows' end-of-session messages, reach only top-level windows. It is never shown.
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kControlWindowClass, kControlWindowTitle, WS_OVERLAPPED, 0, 0, 0,
                           0, nullptr, nullptr, self, this);
  if (h) allowFromLowerIntegrity(h, taskbarCreated_);
  return h;
}

bool ControlWindow::start() {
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
  const bool ours = msg == kShowMessage || msg == kTrayCallbackMessage || msg == WM_ENDSESSION ||
                    msg == WM_CLOSE || (msg == taskbarCreated_ && taskbarCreated_ != 0);
  if (msg == WM_DESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    PostQuitMessage(0);
    return 0;
  }
  if (!ours) return DefWindowProcW(hwnd, msg, wParam, lParam);

  // Copies, so that no lock is held while a handler runs.
  ControlHandlers control;
  TrayHooks tray;
  {
    std::lock_guard lock(mu_);
    control = control_;
    tray = tray_;
    // Another copy may find the window the moment it exists, before its owner has said
    // who answers: such a request waits for the first one who does.
    if (msg == kShowMessage && !control.show && !tray.open) {
      heldShow_ = true;
      return 0;
    }
    if (msg == WM_ENDSESSION && wParam != 0 && !control.endSession && !tray.sessionEnd) {
      heldEndSession_ = true;
      return 0;
    }
  }
  if (msg == kShowMessage) {
    // Opening the window waits for the browser: never on this thread.
    onTask("show request", control.show ? control.show : tray.open);
  } else if (msg == kTrayCallbackMessage) {
    // Without NIM_SETVERSION the icon's message carries the mouse message itself.
    if (LOWORD(lParam) == WM_LBUTTONUP)
      onTask("tray open", tray.open);
    else if (LOWORD(lParam) == WM_RBUTTONUP && tray.showMenu)
      tray.showMenu(hwnd);
  } else if (msg == WM_ENDSESSION) {
    // wParam 0 means the session is not ending after all. Handled here, before
    // answering, because Windows may end the process once this message is answered.
    if (wParam != 0) {
      if (control.endSession)
        control.endSession();
      else if (tray.sessionEnd)
        tray.sessionEnd();
    }
  } else if (msg == WM_CLOSE) {
    // Sent by "taskkill" without /F: a request to end, like SIGTERM elsewhere. The
    // window itself stays; it goes only when this object does.
    if (control.quit) control.quit();
  } else {
    // Explorer restarted and knows no icons: ours is added again.
    onTask("tray re-add", tray.taskbarCreated);
  }
  return 0;
}

}  // namespace os::win
