#pragma once
// The program's hidden top-level window of class "QuorvaneTrayWindow", titled
// "Quorvane". Another copy finds it by its class and posts it two messages: "show
// yourself" (WM_APP + 2) and "end your boost, you are being replaced" (WM_ENDSESSION
// with wParam 1); Windows sends it WM_ENDSESSION itself when the session ends. The tray
// icon belongs to this same window and reports its clicks to it (WM_APP + 1).
//
// There is one such window per process, shared by the single-instance channel and the
// tray icon: whichever starts first creates it, and it goes when neither holds it any
// more. It runs its own message loop on a thread of its own.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "os/instance.h"

namespace os::win {

constexpr wchar_t kControlWindowClass[] = L"QuorvaneTrayWindow";
constexpr wchar_t kControlWindowTitle[] = L"Quorvane";
constexpr UINT kTrayCallbackMessage = WM_APP + 1;  // 0x8001
constexpr UINT kShowMessage = WM_APP + 2;          // 0x8002

// What the tray icon does with the window's messages.
struct TrayHooks {
  std::function<void()> open;                 // a left click; run on a task of its own
  std::function<void(HWND window)> showMenu;  // a right click; run on the window's thread
  std::function<void()> taskbarCreated;       // Explorer restarted; run on a task of its own
  std::function<void()> sessionEnd;           // run on the window's thread
};

class ControlWindow {
 public:
  // The process's window, created on first use; null when it can't be created.
  static std::shared_ptr<ControlWindow> shared();

  // Destroys the window and ends its thread; no handler is called afterwards.
  ~ControlWindow();
  ControlWindow(const ControlWindow&) = delete;
  ControlWindow& operator=(const ControlWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

  // Handlers for another copy's and the system's requests; empty ones to stop hearing
  // them. "Show" runs on a task of its own, the others on the window's thread. The show
  // request and the session's end go to the control handler when one is set, else to
  // the tray's open and sessionEnd, so that either owner alone answers them and both
  // together answer them once. A show request or session end that arrives while nobody
  // answers it is held and delivered once somebody does.
  void setControlHandlers(ControlHandlers handlers);
  void setTrayHooks(TrayHooks hooks);

 private:
  ControlWindow() = default;
  bool start();
  HWND create();
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void postHeldRequests();  // with mu_ held

  std::mutex mu_;  // guards handlers, hooks and held requests; never held while one runs
  ControlHandlers control_;
  TrayHooks tray_;
  bool heldShow_ = false;
  bool heldEndSession_ = false;

  std::thread thread_;
  DWORD threadId_ = 0;
  HWND hwnd_ = nullptr;
  UINT taskbarCreated_ = 0;
};

}  // namespace os::win
