#pragma once
// A window's WM_CLASS property (ICCCM): its instance name and its class name, each
// ended by a NUL byte.
#include <optional>
#include <string>
#include <string_view>

namespace os::lnx {

// The class name (the second part); none when the property doesn't hold two parts.
std::optional<std::string> wmClassName(std::string_view property);

}  // namespace os::lnx
