#pragma once
// Windows' per-program graphics preference: a text value under the user's DirectX key,
// named by the program's full path.
#include <string>

#include "os/registry.h"

namespace os::win {

inline constexpr const char* kGpuPreferencesKey = "Software\\Microsoft\\DirectX\\UserGpuPreferences";
inline constexpr const char* kHighPerformanceGpu = "GpuPreference=2;";

// Writes the high-performance preference for the program unless the user or Windows
// already chose one (any value containing "GpuPreference="). True when it was written.
bool writeHighPerformanceGpuPreference(Registry& registry, const std::string& programPath);

}  // namespace os::win
