#include "os/windows/process_control.h"

#include <windows.h>

#include "os/windows/factory.h"
#include "os/windows/parse/power_throttling.h"

namespace os::win {

namespace {

constexpr DWORD kQueryLimited = 0x1000;     // PROCESS_QUERY_LIMITED_INFORMATION
constexpr DWORD kSetAndQuery = 0x1200;      // PROCESS_SET_INFORMATION | the above
constexpr int kProcessPowerThrottling = 4;  // PROCESS_INFORMATION_CLASS

using SetProcessInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

// Looked up at run time: Windows before 8 lacks it, and efficiency mode with it.
SetProcessInformationFn setProcessInformation() {
  static const SetProcessInformationFn fn = [] {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetProcessInformationFn>(
                        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation")))
                  : nullptr;
  }();
  return fn;
}

void setEcoQoS(HANDLE process, Efficiency efficiency) {
  auto fn = setProcessInformation();
  if (!fn) return;
  PowerThrottlingState state = throttlingFor(efficiency);
  fn(process, kProcessPowerThrottling, &state, sizeof state);
}

struct ProcessHandle {
  HANDLE h;
  ~ProcessHandle() {
    if (h) ::CloseHandle(h);
  }
};

}  // namespace

std::optional<uint32_t> WindowsProcessControl::getPriority(uint32_t pid) {
  ProcessHandle p{::OpenProcess(kQueryLimited, FALSE, pid)};
  if (!p.h) return std::nullopt;
  DWORD cls = ::GetPriorityClass(p.h);
  if (cls == 0) return std::nullopt;
  return uint32_t(cls);
}

bool WindowsProcessControl::setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency) {
  ProcessHandle p{::OpenProcess(kSetAndQuery, FALSE, pid)};
  if (!p.h) return false;
  bool ok = true;
  if (priority != 0) ok = ::SetPriorityClass(p.h, priority) != 0;
  setEcoQoS(p.h, efficiency);
  return ok;
}

bool WindowsProcessControl::isRaised(uint32_t saved) {
  return saved == kPriorityHigh || saved == kPriorityRealtime;
}

uint32_t WindowsProcessControl::foregroundPID() {
  HWND window = ::GetForegroundWindow();
  if (!window) return 0;
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return pid;
}

std::unique_ptr<ProcessControl> makeProcessControl() {
  return std::make_unique<WindowsProcessControl>();
}

}  // namespace os::win
