#pragma once
// The X resource database a desktop publishes on the root window (RESOURCE_MANAGER).
#include <optional>
#include <string_view>

namespace os::lnx {

// The "Xft.dpi" resource as a whole number of dots per inch (rounded), the last entry
// winning as in a merged database; none when missing, malformed or not plausible.
std::optional<int> xftDpi(std::string_view resources);

}  // namespace os::lnx
