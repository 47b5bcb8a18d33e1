#pragma once
#include <string>

namespace os::lnx {

// The system's description of an errno value, safe on any thread.
std::string errnoText(int err);

}  // namespace os::lnx
