#pragma once
// Names of the /dev/disk/by-* links, which udev writes with "\x20"-style escapes.
#include <string>
#include <string_view>

namespace os::lnx {

// "My\x20Stick" -> "My Stick"; text that is not an escape stays as it is.
std::string decodeUdevName(std::string_view name);

}  // namespace os::lnx
