// One running copy per session: the named mutex, and the hidden control window through
// which another copy finds this one and talks to it.
#include <windows.h>

#include <memory>

#include "os/windows/control_window.h"
#include "os/windows/factory.h"
#include "os/windows/handle.h"
#include "os/windows/system_queries.h"

namespace os::win {

namespace {

constexpr wchar_t kMutexName[] = L"Local\\QuorvaneSingleInstance";
constexpr DWORD kTerminateAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;  // 0x1001

class WinInstance final : public Instance {
 public:
  bool tryLock() override {
    if (mutex_) return true;
    // The mutex's existence is the lock; Windows removes it when its last handle goes.
    HANDLE h = CreateMutexW(nullptr, FALSE, kMutexName);
    const DWORD err = GetLastError();
    if (h && err != ERROR_ALREADY_EXISTS) {
      mutex_.reset(h);
      return true;
    }
    if (h) CloseHandle(h);
    return false;
  }

  std::optional<RunningCopy> findRunningCopy() override {
    HWND w = FindWindowW(kControlWindowClass, nullptr);
    if (!w) return std::nullopt;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == 0) return std::nullopt;
    RunningCopy copy;
    copy.pid = pid;
    copy.path = processImagePath(pid);
    // Resolved like our own exePath, so that one file reached through a link is
    // recognised as the same program.
    std::string resolved = finalPath(copy.path);
    if (!resolved.empty()) copy.path = resolved;
    return copy;
  }

  bool sendShow() override { return post(kShowMessage, 0); }
  bool sendEndSession() override { return post(WM_ENDSESSION, 1); }

  bool terminate(uint32_t pid) override {
    UniqueHandle process(OpenProcess(kTerminateAccess, FALSE, pid));
    return process && TerminateProcess(process.get(), 0);
  }

  ~WinInstance() override {
    if (window_) window_->setControlHandlers({});
  }

  // A second call while the window is served changes nothing and reports false.
  bool serveControl(ControlHandlers handlers) override {
    if (window_) return false;
    auto w = ControlWindow::shared();
    if (!w) return false;
    w->setControlHandlers(std::move(handlers));
    window_ = std::move(w);
    return true;
  }

  // The address is shown in the app window and the tray; nothing is published.
  void publishAddress(const std::string&) override {}
  void withdrawAddress() override {}

 private:
  static bool post(UINT msg, WPARAM wParam) {
    HWND w = FindWindowW(kControlWindowClass, nullptr);
    return w && PostMessageW(w, msg, wParam, 0);
  }

  UniqueHandle mutex_;
  std::shared_ptr<ControlWindow> window_;  // shared with the tray icon
};

}  // namespace

std::unique_ptr<Instance> makeInstance() { return std::make_unique<WinInstance>(); }

}  // namespace os::win
