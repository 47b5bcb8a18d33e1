/*
 * Switches the process to per-monitor DPI awareness when user32 exports
 * SetProcessDpiAwarenessContext, which is looked up once; otherwise it returns false.
 */
#include "os/windows/dpi.h"

#include <windows.h>

#include "os/windows/late_bound.h"

namespace os::win {

bool enablePerMonitorDpi() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  static const auto set = lateBound<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
  if (!set) return false;
  return set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4))) != FALSE;
}

}  // namespace os::win
