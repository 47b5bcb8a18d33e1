#pragma once
// The entry that starts the program when the user signs in: the text value "Quorvane"
// under the current user's Run key.
#include "os/registry.h"

namespace app {

inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "Quorvane";

// The entry exists and is not empty; false without a registry.
bool startWithSystemOn(os::Registry* registry);

}  // namespace app
