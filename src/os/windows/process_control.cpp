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

// Whether the process behind the handle is the one created at createTime (FILETIME
// units, as the process table gives it); 0 accepts any.
bool sameProcess(HANDLE process, int64_t createTime) {
  if (createTime == 0) return true;
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  const int64_t t = int64_t((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  return t == createTime;
}

}  // namespace

std::optional<uint32_t> WindowsProcessControl::getPriority(uint32_t pid, int64_t createTime) {
  ProcessHandle p{::OpenProcess(kQueryLimited, FALSE, pid)};
  if (!p.h || !sameProcess(p.h, createTime)) return std::nullopt;
  DWORD cls = ::GetPriorityClass(p.h);
  if (cls == 0) return std::nullopt;
  return uint32_t(cls);
}

bool WindowsProcessControl::setPriority(uint32_t pid, uint32_t priority, Efficiency efficiency,
                                        int64_t createTime) {
  ProcessHandle p{::OpenProcess(kSetAndQuery, FALSE, pid)};
  if (!p.h || !sameProcess(p.h, createTime)) return false;
  bool ok = true;
  if (priority != 0) ok = ::SetPriorityClass(p.h, priority) != 0;
  setEcoQoS(p.h, efficiency);
  return ok;
}

bool WindowsProcessControl::isRaised(uint32_t saved) {
  return saved == kPriorityHigh || saved == kPriorityRealtime;
}

std::string WindowsProcessControl::raiseRefusedText() {
  return "it runs as administrator – restart Quorvane+ as administrator for that";
}

int WindowsProcessControl::restoreAfterCrash() { return 0; }

// The program runs in the user's own session, also when elevated.
uint32_t WindowsProcessControl::desktopSession() { return 0; }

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
