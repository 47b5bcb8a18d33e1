#pragma once
// Kept free of system headers so that the entry point can include it.

namespace os::win {

// Makes the process per-monitor DPI aware (v2) when this Windows has
// SetProcessDpiAwarenessContext; true when the call was made and succeeded.
bool enablePerMonitorDpi();

}  // namespace os::win
