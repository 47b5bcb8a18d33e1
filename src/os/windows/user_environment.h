#pragma once
// The user environment on Windows: HKEY_CURRENT_USER\Environment.
#include <memory>

#include "os/user_environment.h"

namespace os::win {

std::unique_ptr<UserEnvironment> makeUserEnvironment();

}  // namespace os::win
