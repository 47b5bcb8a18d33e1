#pragma once
// Windows: one running copy per session and per settings folder.
#include <memory>
#include <string>

#include "os/instance.h"

namespace os::win {

struct InstanceOptions {
  // The session's named mutex.
  std::wstring mutexName = L"Local\\QuorvaneSingleInstance";
  // What one copy at a time must own: the settings. A lock file in it, opened without
  // sharing, is held beside the mutex, so that copies in two sessions of one user (which
  // share the settings) never run side by side. Empty: no such lock.
  std::string settingsFolder = defaultSettingsFolder();

  // "Quorvane" in the roaming data folder, where the settings live.
  static std::string defaultSettingsFolder();
};

// The lock file's name in the settings folder.
inline constexpr const char* kSettingsLockFile = "instance.lock";

std::unique_ptr<Instance> makeInstance(InstanceOptions options);

}  // namespace os::win
