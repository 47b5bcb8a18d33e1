#pragma once
// Windows: services run in session 0, outside every user's session, so the session alone
// leaves them out; no process of a user's session is a service here.
#include <memory>

#include "os/system_services.h"

namespace os::win {

std::unique_ptr<SystemServices> makeSystemServices();

}  // namespace os::win
