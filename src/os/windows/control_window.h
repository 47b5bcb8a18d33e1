#pragma once
// The program's hidden top-level window of class "QuorvaneTrayWindow". Another copy
// finds it by its class and posts it two messages: "show yourself" (WM_APP + 2) and
// "end your boost, you are being replaced" (WM_ENDSESSION with wParam 1); Windows
// sends it WM_ENDSESSION itself when the session ends. It runs its own message loop on
// a thread of its own. The tray icon is added to this same window.
#include <windows.h>

#include <thread>

#include "os/instance.h"

namespace os::win {

constexpr wchar_t kControlWindowClass[] = L"QuorvaneTrayWindow";
constexpr UINT kShowMessage = WM_APP + 2;  // 0x8002

class ControlWindow {
 public:
  // The handlers are called on the window's thread and should return quickly.
  explicit ControlWindow(ControlHandlers handlers);
  // Destroys the window and ends its thread; no handler is called afterwards.
  ~ControlWindow();
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  // Creates the window on its own thread; true once it exists.
  bool start();
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND create();

  ControlHandlers handlers_;
  std::thread thread_;
  DWORD threadId_ = 0;
  HWND hwnd_ = nullptr;
};

}  // namespace os::win
