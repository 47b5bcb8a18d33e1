#pragma once
#include <string>
#include <string_view>

namespace os::lnx {

// The target of /proc/PID/exe without the " (deleted)" the kernel appends when the file
// was replaced or removed since the process started.
std::string exeLinkPath(std::string_view linkTarget);

}  // namespace os::lnx
