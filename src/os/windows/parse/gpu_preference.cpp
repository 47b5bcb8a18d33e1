/*
 * Sets the high-performance GPU value for one program in the current user's registry, but leaves
 * any choice that is already recorded there alone.
 */
#include "os/windows/parse/gpu_preference.h"

namespace os::win {

bool writeHighPerformanceGpuPreference(Registry& registry, const std::string& programPath) {
  if (programPath.empty()) return false;
  auto existing = registry.getString(RegRoot::CurrentUser, kGpuPreferencesKey, programPath);
  // An existing value without that marker is overwritten.
  if (existing && existing->find("GpuPreference=") != std::string::npos) return false;
  return registry.setString(RegRoot::CurrentUser, kGpuPreferencesKey, programPath,
                            kHighPerformanceGpu);
}

}  // namespace os::win
