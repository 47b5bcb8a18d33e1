// One running copy per session and per settings folder: the named mutex and a lock file
// beside the settings, and the hidden control window through which another copy finds
// this one and talks to it.
#include "os/windows/instance.h"

#include <windows.h>

#include <memory>

#include "os/basics.h"
#include "os/windows/control_window.h"
#include "os/windows/factory.h"
#include "os/windows/handle.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

constexpr DWORD kTerminateAccess = PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;  // 0x1001

// The settings folder's lock: its lock file opened for writing with no sharing at all, so
// no other process can open it while this one holds it; Windows closes it when the
// process ends, however it ends. Made with the folder when missing (as the settings
// store makes it). Empty when another holds it or it can't be opened.
UniqueHandle lockSettingsFolder(const std::string& folder) {
  const std::wstring dir = u16(folder);
  CreateDirectoryW(dir.c_str(), nullptr);
  const std::wstring path = dir + L"\\" + u16(kSettingsLockFile);
  UniqueHandle f(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return {};
  // The pid is for people looking; the lock itself is what counts.
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\r\n";
  DWORD wrote = 0;
  if (WriteFile(f.get(), pid.data(), DWORD(pid.size()), &wrote, nullptr)) SetEndOfFile(f.get());
  return f;
}

class WinInstance final : public Instance {
 public:
  explicit WinInstance(InstanceOptions options) : options_(std::move(options)) {}

  bool tryLock() override {
    if (mutex_) return true;
    UniqueHandle settingsLock;
    if (!options_.settingsFolder.empty()) {
      settingsLock = lockSettingsFolder(options_.settingsFolder);
      if (!settingsLock) return false;
    }
    // The mutex's existence is the lock; Windows removes it when its last handle goes.
    HANDLE h = CreateMutexW(nullptr, FALSE, options_.mutexName.c_str());
    const DWORD err = GetLastError();
    if (h && err != ERROR_ALREADY_EXISTS) {
      mutex_.reset(h);
      settingsLock_ = std::move(settingsLock);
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

  InstanceOptions options_;
  UniqueHandle mutex_;
  UniqueHandle settingsLock_;
  std::shared_ptr<ControlWindow> window_;  // shared with the tray icon
};

}  // namespace

std::string InstanceOptions::defaultSettingsFolder() {
  const std::string base = roamingDataBase();
  return base.empty() ? std::string() : base + "\\Quorvane";
}

std::unique_ptr<Instance> makeInstance(InstanceOptions options) {
  return std::make_unique<WinInstance>(std::move(options));
}

std::unique_ptr<Instance> makeInstance() { return makeInstance(InstanceOptions{}); }

}  // namespace os::win
